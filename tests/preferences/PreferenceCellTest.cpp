// The rows: what each cell shows for a specifier and the stored value, and what a change stores
// (in the process-wide defaults and in the settings file).
#include "PreferenceFixture.h"
#include "platform/widgets/OpenURL.h"
#include "platform/widgets/SegmentedControl.h"
#include "platform/widgets/Slider.h"
#include "platform/widgets/Switch.h"
#include "preferences/QVRPreferenceLabels.h"
#include "preferences/QVRPreferenceMultiValueCell.h"
#include "preferences/QVRPreferenceMultiValueTableViewController.h"
#include "preferences/QVRPreferenceSegmentedCell.h"
#include "preferences/QVRPreferenceSliderCell.h"
#include "preferences/QVRPreferenceTitleValueCell.h"
#include "preferences/QVRPreferenceToggleSwitchCell.h"
#include "preferences/QVRPreferenceURLCell.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>

namespace {

// The key that every cell test here stores under; kYesNo uses the same "k".
const QString kKey = QStringLiteral("k");

// One row of the switch table: what is stored beforehand, the specifier given to the cell, and
// whether the switch must then be on.
struct SwitchCase {
    const char* name;
    QVariant stored;  // invalid: nothing stored
    QVariantMap specifier;
    bool on;
};

// A switch specifier whose on and off states are the strings "YES" and "NO" rather than booleans.
const QVariantMap kYesNo{{"Key", "k"}, {"TrueValue", "YES"}, {"FalseValue", "NO"}};

// Takes the map by value, which leaves the caller's constant unchanged and lets calls nest, as in
// with(with(kYesNo, "TrueValue", 1), "FalseValue", 0).
QVariantMap with(QVariantMap m, const QString& key, const QVariant& v) {
    m.insert(key, v);
    return m;
}

class SwitchShowsTest : public PreferenceTest, public ::testing::WithParamInterface<SwitchCase> {};

// Storing comes before setData because the cell reads the defaults when it is given its data. A
// title is added to every case so the cell's text is checked as well.
TEST_P(SwitchShowsTest, OnOrOff) {
    const SwitchCase& c = GetParam();
    if (c.stored.isValid()) store(kKey, c.stored);
    QVRPreferenceToggleSwitchCell cell(QStringLiteral("PSToggleSwitchSpecifier"));
    cell.setData(with(c.specifier, "Title", "Effect"));
    EXPECT_EQ(cell.text(), "Effect");
    EXPECT_EQ(cell.control()->isOn(), c.on);
}

// Stored values beat the default, whether stored as text or as real booleans. "yes" against
// TrueValue "YES" is off, because the comparison is case-sensitive. Numeric true and false values
// work like text ones, and without a TrueValue the stored "YES" is read by the defaults
// themselves. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Values, SwitchShowsTest,
    ::testing::Values(
        SwitchCase{"DefaultEqualToTrueValue", {}, with(kYesNo, "DefaultValue", "YES"), true},
        SwitchCase{"StoredFalseValueBeatsDefault", "NO", with(kYesNo, "DefaultValue", "YES"), false},
        SwitchCase{"TextEqualityIsCaseSensitive", "yes", kYesNo, false},
        SwitchCase{"NothingAtAllIsOff", {}, kYesNo, false}, SwitchCase{"StoredRealTrue", true, kYesNo, true},
        SwitchCase{"StoredRealFalseBeatsDefault", false, with(kYesNo, "DefaultValue", "YES"), false},
        SwitchCase{"NumericTrueValue", qint64(1), with(with(kYesNo, "TrueValue", 1), "FalseValue", 0), true},
        SwitchCase{"WithoutTrueValueTheDefaultsReadingDecides", "YES", QVariantMap{{"Key", "k"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The default "YES" makes the switch start on, so the first click stores the FalseValue "NO" and
// the second stores "YES". Each click logs "change switch".
TEST_F(PreferenceTest, SwitchStoresFalseValueThenTrueValueAndWritesThemOut) {
    QVRPreferenceToggleSwitchCell cell(QStringLiteral("PSToggleSwitchSpecifier"));
    cell.setData(with(kYesNo, "DefaultValue", "YES"));
    LogCapture log;
    cell.control()->click();
    EXPECT_EQ(onDisk(kKey), QVariant("NO"));
    cell.control()->click();
    EXPECT_EQ(onDisk(kKey), QVariant("YES"));
    EXPECT_EQ(log.lines(), (QStringList{"change switch", "change switch"}));
}

// A change that cannot be written out stays in effect and is reported by the screen (for a row, and
// for a chooser opened from one), for whoever shows it to decide what to say; nothing is logged here.
TEST_F(PreferenceTest, AChangeThatCannotBeWrittenOutIsReportedByTheScreen) {
    // A directory created at the settings file's path makes each write fail, because the file
    // cannot be read first.
    ASSERT_TRUE(QDir().mkdir(path_)) << "a settings file that cannot be read is never written";
    QVRPreferenceTableViewController* screen = showScreen(
        {row("PSToggleSwitchSpecifier", "Switch", kYesNo),
         row("PSMultiValueSpecifier", "Quality",
             {{"Key", "q"}, {"Titles", QVariantList{"Low", "High"}}, {"Values", QVariantList{"a", "b"}}})});
    // Collects "key: reason" for each valueNotSaved signal the screen emits.
    QStringList reported;
    QObject::connect(screen, &QVRPreferenceTableViewController::valueNotSaved,
                     [&](const QString& key, const QString& reason) { reported << key + ": " + reason; });
    LogCapture log;
    // Flips the switch from off (nothing stored, no default) to on, then opens the chooser from
    // row 1 and picks its first value.
    cellAt<QVRPreferenceToggleSwitchCell>(screen, 0, 0)->control()->click();
    screen->tableView()->selectRowAtIndexPath({0, 1});
    auto* chooser = qobject_cast<QVRPreferenceMultiValueTableViewController*>(stack_->topViewController());
    ASSERT_NE(chooser, nullptr);
    chooser->tableView()->selectRowAtIndexPath({0, 0});

    // The reason names the path and the error text; both failures report the same reason.
    const QString why = QStringLiteral("cannot read %1: Is a directory").arg(path_);
    EXPECT_EQ(reported, (QStringList{"k: " + why, "q: " + why}));
    // Although neither write reached disk, the process-wide defaults hold the new values: "YES"
    // for the switch and "a" for the chooser.
    EXPECT_EQ(UserDefaults::standard().objectForKey(kKey), QVariant("YES"));
    EXPECT_EQ(UserDefaults::standard().objectForKey("q"), QVariant("a"));
    EXPECT_TRUE(log.lines().filter("cannot").isEmpty()) << log.lines().join('\n').toStdString();
}

// Without TrueValue or FalseValue, the first click turns the switch from off to on and stores a
// real true, which boolForKey reads back.
TEST_F(PreferenceTest, SwitchWithoutTrueAndFalseValuesStoresBooleans) {
    QVRPreferenceToggleSwitchCell cell(QStringLiteral("PSToggleSwitchSpecifier"));
    cell.setData(QVariantMap{{"Key", "k"}});
    cell.control()->click();
    EXPECT_EQ(onDisk(kKey), QVariant(true));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kKey));
}

// A stored 25 within 0–100 puts the slider at fraction 0.25. Setting the inner QSlider to half of
// kSteps stores 50 as a double; setting it to kSteps stores the maximum, 100.
TEST_F(PreferenceTest, SliderShowsItsRangeAndStoresEveryMove) {
    store(kKey, qint64(25));
    QVRPreferenceSliderCell cell(QStringLiteral("PSSliderSpecifier"));
    cell.setData(QVariantMap{{"Key", "k"}, {"MinimumValue", 0}, {"MaximumValue", 100}});
    EXPECT_DOUBLE_EQ(cell.control()->fraction(), 0.25);
    EXPECT_EQ(cell.text(), "");
    cell.control()->track()->setValue(Slider::kSteps / 2);  // as a drag would
    EXPECT_EQ(onDisk(kKey).typeId(), QMetaType::Double);
    EXPECT_FLOAT_EQ(onDisk(kKey).toFloat(), 50.0f);
    cell.control()->track()->setValue(Slider::kSteps);
    EXPECT_FLOAT_EQ(onDisk(kKey).toFloat(), 100.0f);
}

// Text entries are read as numbers, and a missing minimum reads 0. A maximum below the minimum
// collapses onto the minimum, so 5..1 becomes 5..5 and the default 3 is raised to 5. Text that is
// not a number, or a list, reads 0, and a default of 99 is clamped to the maximum 10. One cell is
// reused throughout, so each setData must reset what the previous case set.
TEST_F(PreferenceTest, SliderReadsTextsAsNumbersAndSurvivesBadRanges) {
    struct Case {
        QVariantMap specifier;
        float min, max, value;
    };
    const std::vector<Case> cases = {
        {{{"MinimumValue", "10"}, {"MaximumValue", "20.5"}, {"DefaultValue", "15"}}, 10, 20.5f, 15},
        {{{"MaximumValue", 1}}, 0, 1, 0},                                            // absent reads 0
        {{{"MinimumValue", 5}, {"MaximumValue", 1}, {"DefaultValue", 3}}, 5, 5, 5},  // upside-down range
        {{{"MinimumValue", "abc"}, {"MaximumValue", QVariantList{}}, {"DefaultValue", "nan"}}, 0, 0, 0},
        {{{"MinimumValue", 0}, {"MaximumValue", 10}, {"DefaultValue", 99}}, 0, 10, 10},  // clamped
    };
    QVRPreferenceSliderCell cell(QStringLiteral("PSSliderSpecifier"));
    for (const Case& c : cases) {
        cell.setData(c.specifier);
        EXPECT_FLOAT_EQ(cell.control()->minimumValue(), c.min);
        EXPECT_FLOAT_EQ(cell.control()->maximumValue(), c.max);
        EXPECT_FLOAT_EQ(cell.control()->value(), c.value);
    }
    EXPECT_FALSE(onDisk(kKey).isValid()) << "showing a row never stores";
}

// A stored real 2.0 selects the segment whose value is the integer 2, which is index 1. Clicking
// index 2 stores the integer 3.
TEST_F(PreferenceTest, SegmentedSelectsTheStoredValueAndStoresTheChoice) {
    const QVariantMap segments{
        {"Key", "k"}, {"Titles", QVariantList{"A", "B", "C"}}, {"Values", QVariantList{1, 2, 3}}};
    store(kKey, 2.0);  // a real 2 finds the integer 2
    QVRPreferenceSegmentedCell cell(QStringLiteral("PSSegmentedControllSpecifier"));
    cell.setData(segments);
    SegmentedControl* control = cell.control();
    ASSERT_EQ(control->numberOfSegments(), 3);
    EXPECT_EQ(control->titleForSegmentAtIndex(2), "C");
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    control->clickSegment(2);
    EXPECT_EQ(onDisk(kKey), QVariant(qint64(3)));

    // A stored 7 matches no value, so the rebuilt control selects no segment and the cell logs "k
    // no selected index".
    store(kKey, qint64(7));
    LogCapture log;
    cell.setData(segments);
    EXPECT_NE(cell.control(), control) << "rebuilt on every setData";
    EXPECT_EQ(cell.control()->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    EXPECT_EQ(log.lines(), QStringList{"k no selected index"});
}

// Segments are built only for title/value pairs. Three titles with one value give one segment, and
// a "Titles" that is not a list gives none.
TEST_F(PreferenceTest, SegmentedWithUnequalOrMissingListsShowsOnlyPairs) {
    QVRPreferenceSegmentedCell cell(QStringLiteral("PSSegmentedControllSpecifier"));
    cell.setData(
        QVariantMap{{"Key", "k"}, {"Titles", QVariantList{"A", "B", "C"}}, {"Values", QVariantList{"a"}}});
    EXPECT_EQ(cell.control()->numberOfSegments(), 1);
    cell.setData(QVariantMap{{"Key", "k"}, {"Titles", "A"}});
    EXPECT_EQ(cell.control()->numberOfSegments(), 0);
}

// The first row shows its own "Value". The keyed row shows the stored value over its default. The
// third row has neither, so label2 keeps "stored" from before.
TEST_F(PreferenceTest, TitleValueShowsTitleAndValueAndKeepsAnOldValueWhenTheNewRowHasNone) {
    store(kKey, "stored");
    QVRPreferenceTitleValueCell cell(QStringLiteral("PSTitleValueSpecifier"));
    cell.setData(QVariantMap{{"Title", "Version"}, {"Value", "3.05"}});
    EXPECT_EQ(cell.label->text(), "Version");
    EXPECT_EQ(cell.label2->text(), "3.05");
    cell.setData(QVariantMap{{"Title", "Name"}, {"Key", "k"}, {"DefaultValue", "default"}});
    EXPECT_EQ(cell.label2->text(), "stored");
    cell.setData(QVariantMap{{"Title", "Empty"}});
    EXPECT_EQ(cell.label->text(), "Empty");
    EXPECT_EQ(cell.label2->text(), "stored");
}

// A title and a value share their row: they never overlap, whatever does not fit is cut short with
// "…", and when both are long the title keeps half the room.
TEST_F(PreferenceTest, LongTitleAndValueShareTheRowWithoutOverlapping) {
    const QString longTitle = QStringLiteral("Preferred Streaming Quality on Cellular Networks");
    const QString longValue = QStringLiteral("Automatic (Highest Available Bit Rate)");
    struct Case {
        QString title, value;
        bool titleCut, valueCut;
    };
    const std::vector<Case> cases = {
        {"Version", "3.05", false, false},
        {longTitle, "3.05", true, false},
        {"Version", longValue, false, true},
        {longTitle, longValue, true, true},
    };
    QVRPreferenceTitleValueCell titleValue(QStringLiteral("PSTitleValueSpecifier"));
    // No titles are given to this cell, so it shows the stored value itself.
    QVRPreferenceMultiValueCell multiValue(QStringLiteral("PSMultiValueSpecifier"));  // value shown as is
    struct Row {
        const char* name;
        QVRPreferenceCell* cell;
        ElidingLabel *title, *value;
        // 290 for the title-value row and 275 for the multi-value row, whose disclosure indicator
        // takes the last part of the width.
        int right;  // where the value ends: before the accessory, if any
    };
    const std::vector<Row> rows = {
        {"title-value", &titleValue, titleValue.label, titleValue.label2, 290},
        {"multi-value", &multiValue, multiValue._label, multiValue._label2, 275},
    };
    for (const Row& row : rows)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(row.name) + ": " + c.title.toStdString() + " / " +
                         c.value.toStdString());
            // Stores the value before setData because the cell reads it then.
            store(kKey, c.value);
            row.cell->setData(QVariantMap{{"Title", c.title}, {"Key", kKey}});
            const QRect title = row.title->geometry(), value = row.value->geometry();
            EXPECT_EQ(row.title->text(), c.title);
            EXPECT_EQ(row.value->text(), c.value);
            // Both labels stay inside the cell. The title starts at x = 10, the value ends at
            // row.right, and at least kGap pixels separate them.
            EXPECT_EQ(title.left(), 10);
            EXPECT_EQ(value.right() + 1, row.right);
            EXPECT_LE(title.right() + 1 + QVRPreferenceLabels::kGap, value.left()) << "no overlap";
            EXPECT_TRUE(row.cell->rect().contains(title) && row.cell->rect().contains(value));
            // room is the width left for both texts once the gap is taken out. The title gets at
            // least its natural width or half of room, whichever is less; for the title-value row
            // that is (280 - kGap) / 2 when the title is long.
            const int room = row.right - 10 - QVRPreferenceLabels::kGap;
            EXPECT_GE(title.width(), std::min(row.title->naturalWidth(), room / 2)) << "the title's share";
            // For each label, the shown text differs from the full text exactly when a cut is
            // expected. A cut text ends in "…" and its width fits the label.
            for (const auto& [label, cut] :
                 {std::pair{row.title, c.titleCut}, std::pair{row.value, c.valueCut}}) {
                const QString shown = label->shownText();
                EXPECT_EQ(shown != label->text(), cut) << shown.toStdString();
                if (cut) {
                    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width());
                }
            }
        }
}

// A link comes from "Value" or from the stored value or default under "Key". Only http, https and
// mailto links are opened. Other schemes, text that is not a link, a number, or no link at all
// open nothing.
TEST_F(PreferenceTest, LinkRowOpensOnlyWebAndMailLinks) {
    struct Case {
        QVariantMap specifier;
        QVariant stored;
        QString opened;  // empty: nothing opened
    };
    const std::vector<Case> cases = {
        {{{"Value", "https://example.org/"}}, {}, "https://example.org/"},
        {{{"Key", "k"}, {"DefaultValue", "http://default.example/"}}, {}, "http://default.example/"},
        {{{"Key", "k"}, {"DefaultValue", "http://default.example/"}},
         "mailto:me@example.org",
         "mailto:me@example.org"},
        {{{"Value", "file:///etc/passwd"}}, {}, ""},
        {{{"Value", "javascript:alert(1)"}}, {}, ""},
        {{{"Value", "not a link"}}, {}, ""},
        {{{"Value", 42}}, {}, ""},
        {{}, {}, ""},
    };
    QStringList opened;
    // Replaces link opening with a recorder for the test. It is reset to an empty handler at the
    // end so later tests do not use it.
    setOpenURLHandler([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    QVRPreferenceURLCell cell(QStringLiteral("PSURLSpecifier"));
    for (const Case& c : cases) {
        // Stores each case's value, including an invalid QVariant when nothing is stored, so a
        // previous case's value does not carry over and the default can apply.
        UserDefaults::standard().setObject(c.stored, kKey);
        opened.clear();
        cell.setData(with(c.specifier, "Title", "Link"));
        EXPECT_EQ(cell.text(), "Link");
        // Calls the cell's tap handler directly, with no table or controller.
        cell.tableViewController(nullptr, nullptr, {0, 0});
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList{} : QStringList{c.opened})
            << c.opened.toStdString();
    }
    setOpenURLHandler({});
}

TEST_F(PreferenceTest, SetValueSkipsOnlyAValueEqualInTypeAndContent) {
    QVRPreferenceCell cell(QStringLiteral("X"));
    cell.setData(QVariantMap{{"Key", "k"}, {"DefaultValue", qint64(2)}});
    cell.setValue(qint64(2));  // equal to the default shown, but nothing stored yet: stores
    EXPECT_EQ(onDisk(kKey), QVariant(qint64(2)));
    QFile::remove(path_);
    cell.setValue(qint64(2));
    EXPECT_FALSE(QFile::exists(path_)) << "the same value again writes nothing";
    cell.setValue(2.0);
    EXPECT_EQ(onDisk(kKey).typeId(), QMetaType::Double);

    QVRPreferenceCell noKey(QStringLiteral("X"));
    noKey.setData(QVariantMap{{"Value", "fixed"}});
    noKey.setValue("other");
    EXPECT_EQ(noKey.value(), QVariant("fixed"));
}

// Equal text is equal, and case matters. The integer 2 equals the real 2.0, but the integer 1 does
// not equal the text "1", and true does not equal 1. Two invalid values are equal, but an invalid
// value does not equal an empty string. Lists with equal contents are equal.
TEST(PreferenceValues, IsEqualObjComparesByContent) {
    struct Case {
        QVariant a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"abc", QString("abc"), true},
        {"abc", "ABC", false},
        {qint64(1), qint64(1), true},
        {qint64(2), 2.0, true},
        {qint64(1), "1", false},
        {true, qint64(1), false},
        {true, true, true},
        {QVariant(), QVariant(), true},
        {QVariant(), "", false},
        {QVariantList{1, "a"}, QVariantList{1, "a"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVRPreferenceCell::isEqualObj(c.a, c.b), c.equal)
            << c.a.toString().toStdString() << " / " << c.b.toString().toStdString();
}

}  // namespace
