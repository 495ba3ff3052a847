// The multi-value row and its chooser: the row's labels, the chooser pushed onto the settings
// screen's navigation stack, the checkmark, the stored choice, and the row updated afterwards.
#include "PreferenceFixture.h"
#include "preferences/QVRPreferenceMultiValueCell.h"
#include "preferences/QVRPreferenceMultiValueTableViewController.h"

#include <QFile>
#include <QLabel>

namespace {

using Accessory = TableViewCell::AccessoryType;

// Builds a multi-value specifier with key "q", title "Quality", and the titles "Low" and "High"
// paired in order with the given values. "DefaultValue" is inserted only for a valid default, so
// the default argument leaves the entry out of the map rather than storing a null value.
QVariantMap lowHigh(const QVariantList& values, const QVariant& defaultValue = {}) {
    QVariantMap m{{"Type", "PSMultiValueSpecifier"},
                  {"Title", "Quality"},
                  {"Key", "q"},
                  {"Titles", QVariantList{"Low", "High"}},
                  {"Values", values}};
    if (defaultValue.isValid()) m.insert("DefaultValue", defaultValue);
    return m;
}

// Holds the settings screen in screen_ so a test can open the row first and tap it later; tapRow
// and marks rely on openRow having run, because they use screen_ and the stack it created.
class ChooserTest : public PreferenceTest {
protected:
    // Shows a one-row screen and returns the multi-value cell at section 0, row 0. EXPECT_NE
    // records a wrong cell type without stopping the test, and the cast result is returned either
    // way.
    QVRPreferenceMultiValueCell* openRow(const QVariantMap& specifier) {
        screen_ = showScreen({specifier});
        auto* cell = cellAt<QVRPreferenceMultiValueCell>(screen_, 0, 0);
        EXPECT_NE(cell, nullptr);
        return cell;
    }
    // Selecting the row is what pushes the chooser. The top of the navigation stack is then cast,
    // so the result is nullptr whenever the settings screen itself is still on top.
    QVRPreferenceMultiValueTableViewController* tapRow() {
        screen_->tableView()->selectRowAtIndexPath({0, 0});
        return qobject_cast<QVRPreferenceMultiValueTableViewController*>(stack_->topViewController());
    }
    // Reads the accessory of each row of the chooser's single section, in row order. With two
    // choices and the second value stored, this gives {None, Checkmark}.
    static std::vector<Accessory> marks(QVRPreferenceMultiValueTableViewController* chooser) {
        std::vector<Accessory> out;
        TableView* t = chooser->tableView();
        for (int r = 0; r < t->numberOfRowsInSection(0); ++r)
            out.push_back(t->cellForRowAtIndexPath({0, r})->accessoryType());
        return out;
    }
    QVRPreferenceTableViewController* screen_ = nullptr;
};

// Stored "b" is the second of the values {"a", "b"}, so the row shows the second title, "High",
// with a disclosure indicator.
TEST_F(ChooserTest, RoundTripMovesTheCheckmarkStoresAndUpdatesTheRow) {
    store("q", "b");
    QVRPreferenceMultiValueCell* cell = openRow(lowHigh({"a", "b"}));
    EXPECT_EQ(cell->_label->text(), "Quality");
    EXPECT_EQ(cell->_label2->text(), "High");
    EXPECT_EQ(cell->accessoryType(), Accessory::DisclosureIndicator);

    QVRPreferenceMultiValueTableViewController* chooser = tapRow();
    ASSERT_NE(chooser, nullptr) << "the chooser is pushed onto the settings pane's stack";
    // Two view controllers: the settings screen with the chooser above it. The bar then carries
    // the row's title and a visible back button, and the tapped row is deselected.
    EXPECT_EQ(stack_->count(), 2);
    EXPECT_EQ(stack_->title(), "Quality");
    EXPECT_FALSE(stack_->backButton()->isHidden());
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(chooser->tableView()->cellForRowAtIndexPath({0, 0})->text(), "Low");
    EXPECT_EQ(marks(chooser), (std::vector{Accessory::None, Accessory::Checkmark}));

    // Choosing row 0 moves the checkmark and deselects that row. It also writes "a" to the
    // settings file and updates the row underneath while the chooser is still open.
    chooser->tableView()->selectRowAtIndexPath({0, 0});
    EXPECT_EQ(marks(chooser), (std::vector{Accessory::Checkmark, Accessory::None}));
    EXPECT_FALSE(chooser->tableView()->cellForRowAtIndexPath({0, 0})->isSelected());
    EXPECT_EQ(onDisk("q"), QVariant("a"));
    EXPECT_EQ(cell->_label2->text(), "Low");
    EXPECT_EQ(stack_->count(), 2) << "the chooser stays until Back";

    // Back pops the chooser, which leaves only the settings screen, with the back button hidden
    // again.
    stack_->backButton()->click();
    EXPECT_EQ(stack_->count(), 1);
    EXPECT_EQ(stack_->topViewController(), screen_);
    EXPECT_TRUE(stack_->backButton()->isHidden());
}

// A list filled in at run time: neither "Titles" nor "Values".
TEST_F(ChooserTest, RowWithoutChoicesShowsItsValueAsItIsAndOpensAnEmptyChooser) {
    const QVariantMap language{{"Type", "PSMultiValueSpecifier"}, {"Title", "Language"}, {"Key", "lang"}};
    store("q", "b");
    QVRPreferenceMultiValueCell* cell = openRow(lowHigh({"a", "b"}));
    ASSERT_EQ(cell->_label2->text(), "High");
    // Replacing the whole list with a row of the same type makes the table hand back the same
    // cell, which must drop the previous row's "High".
    screen_->setDataProvider(QVariantMap{{"PreferenceSpecifiers", QVariantList{language}}});
    ASSERT_EQ(cellAt<QVRPreferenceMultiValueCell>(screen_, 0, 0), cell) << "the same cell, reused";
    EXPECT_EQ(cell->_label->text(), "Language");
    EXPECT_EQ(cell->_label2->text(), "") << "nothing stored: no value, not the previous row's";
    store("lang", "fr");
    // The cell reads the stored value only when the table asks for it again. With no titles to
    // look up, "fr" is shown as stored.
    screen_->tableView()->reloadData();
    EXPECT_EQ(cell->_label2->text(), "fr");

    QVRPreferenceMultiValueTableViewController* chooser = tapRow();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(stack_->title(), "Language");
    EXPECT_EQ(chooser->tableView()->numberOfRowsInSection(0), 0);
    // Both a table selection and a direct call for row 0 of an empty list must do nothing, down to
    // not creating the settings file.
    chooser->tableView()->selectRowAtIndexPath({0, 0});
    chooser->didSelectRowAtIndexPath(chooser->tableView(), {0, 0});  // even a tap on no row at all
    EXPECT_FALSE(QFile::exists(path_)) << "nothing chosen, nothing written";
    EXPECT_EQ(cell->_label2->text(), "fr");
}

// With nothing stored, DefaultValue "a" picks the first title for the label and the first row for
// the checkmark, yet the settings file gets no "q".
TEST_F(ChooserTest, DefaultIsShownAndMarkedButNotStored) {
    QVRPreferenceMultiValueCell* cell = openRow(lowHigh({"a", "b"}, "a"));
    EXPECT_EQ(cell->_label2->text(), "Low");
    EXPECT_EQ(marks(tapRow()), (std::vector{Accessory::Checkmark, Accessory::None}));
    EXPECT_FALSE(onDisk("q").isValid());
}

// The stored qint64 2 matches the integer 2 in the values, which marks the second row. Choosing
// that row again leaves the mark and the stored value as they were.
TEST_F(ChooserTest, StoredNumberMarksTheRowOfEqualValue) {
    store("q", qint64(2));
    QVRPreferenceMultiValueCell* cell = openRow(lowHigh({1, 2}));
    EXPECT_EQ(cell->_label2->text(), "High");
    QVRPreferenceMultiValueTableViewController* chooser = tapRow();
    EXPECT_EQ(marks(chooser), (std::vector{Accessory::None, Accessory::Checkmark}));
    chooser->tableView()->selectRowAtIndexPath({0, 1});  // the row already marked
    EXPECT_EQ(marks(chooser), (std::vector{Accessory::None, Accessory::Checkmark}));
    EXPECT_EQ(onDisk("q"), QVariant(qint64(2)));
}

// "zzz" matches no value, so the label is empty and no row is marked. Picking a row still stores
// its value and sets the label to its title.
TEST_F(ChooserTest, ValueNotAmongTheChoicesMarksNothingAndKeepsTheLabel) {
    store("q", "zzz");
    QVRPreferenceMultiValueCell* cell = openRow(lowHigh({"a", "b"}));
    EXPECT_EQ(cell->_label2->text(), "");
    QVRPreferenceMultiValueTableViewController* chooser = tapRow();
    EXPECT_EQ(marks(chooser), (std::vector{Accessory::None, Accessory::None}));
    chooser->tableView()->selectRowAtIndexPath({0, 1});
    EXPECT_EQ(cell->_label2->text(), "High");
}

// Opening the chooser on a two-row list must produce exactly two log lines, one per row, each
// carrying the stored "b"; the text is compared exactly as the chooser writes it.
TEST_F(ChooserTest, ChooserReadsAndLogsTheValuePerRow) {
    store("q", "b");
    openRow(lowHigh({"a", "b"}));
    LogCapture log;
    tapRow();
    EXPECT_EQ(log.lines(), (QStringList{"MULTI VLUE b", "MULTI VLUE b"}));
}

// This screen is not inside a navigation stack, so tapping the multi-value row pushes nothing and
// only clears the selection.
TEST_F(PreferenceTest, RowOutsideANavigationStackOnlyDeselects) {
    QVRPreferenceTableViewController screen;
    screen.setDataProvider(QVariantMap{{"PreferenceSpecifiers", QVariantList{lowHigh({"a", "b"})}}});
    screen.tableView()->selectRowAtIndexPath({0, 0});
    EXPECT_FALSE(screen.tableView()->cellForRowAtIndexPath({0, 0})->isSelected());
}

// Checks that a choice still reaches the settings file after the cell that opened the chooser has
// been destroyed.
TEST_F(ChooserTest, ChoosingAfterTheRowsCellIsGoneStillStores) {
    openRow(lowHigh({"a", "b"}));
    QVRPreferenceMultiValueTableViewController* chooser = tapRow();
    // An empty provider leaves no rows, so the reload puts the multi-value cell into the reuse
    // pool. Dequeuing it by its type and deleting it destroys it.
    screen_->setDataProvider(QVariantMap{});  // the table drops its multi-value cell into the pool...
    screen_->tableView()->reloadData();
    delete screen_->tableView()->dequeueReusableCellWithIdentifier(
        "PSMultiValueSpecifier");  // ...and it goes
    chooser->tableView()->selectRowAtIndexPath({0, 1});
    EXPECT_EQ(onDisk("q"), QVariant("b"));
}

// A chooser used on its own with no key writes nothing to the persistent values. When the titles
// and values differ in length (two titles, no values), it shows zero rows.
TEST_F(ChooserTest, ChooserWithoutKeyOrListsIsHarmless) {
    QVRPreferenceMultiValueTableViewController chooser;
    chooser.setDataProvider(QVariantMap{{"Titles", QVariantList{"x"}}, {"Values", QVariantList{"1"}}});
    EXPECT_EQ(chooser.numberOfRowsInSection(chooser.tableView(), 0), 1);
    chooser.tableView()->selectRowAtIndexPath({0, 0});
    EXPECT_TRUE(UserDefaults::standard().persistentValues().isEmpty());
    chooser.setDataProvider(QVariantMap{{"Key", "q"}, {"Titles", QVariantList{"x", "y"}}});
    EXPECT_EQ(chooser.numberOfRowsInSection(chooser.tableView(), 0), 0);
}

}  // namespace
