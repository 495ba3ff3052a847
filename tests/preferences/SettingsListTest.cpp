// Whole settings lists read from files: the app's own "Root" list, lists in the shapes settings
// bundles commonly take (XML, binary, UTF-16), and lists that cannot be read.
#include "PreferenceFixture.h"
#include "imaging/PlumeoImageProcessor.h"
#include "platform/Bundle.h"
#include "platform/widgets/SegmentedControl.h"
#include "platform/widgets/Slider.h"
#include "platform/widgets/Switch.h"
#include "preferences/PreferenceList.h"
#include "preferences/QVRPreferenceMultiValueCell.h"
#include "preferences/QVRPreferenceSegmentedCell.h"
#include "preferences/QVRPreferenceSliderCell.h"
#include "preferences/QVRPreferenceTitleValueCell.h"
#include "preferences/QVRPreferenceToggleSwitchCell.h"

#include <QFile>
#include <QLabel>

namespace {

// Joins the compile-time string literal PLUMEO_TEST_DATA with "/preferences/" and appends `name`
// read as Latin-1, so names passed here must be plain ASCII.
QString data(const char* name) {
    return QStringLiteral(PLUMEO_TEST_DATA "/preferences/") + QLatin1String(name);
}

class SettingsListTest : public PreferenceTest {
protected:
    // Reads the list, records a non-fatal failure carrying the reader's own error text, then shows
    // an empty screen and hands it the result as an optional, so a test still reaches its own
    // checks on what the screen shows.
    QVRPreferenceTableViewController* load(const QString& path) {
        const Result<QVariantMap> list = readPreferenceList(path);
        EXPECT_TRUE(list) << list.error().toStdString();
        QVRPreferenceTableViewController* screen = showScreen({});
        screen->setDataProvider(list.asOptional());
        return screen;
    }
};

// Uses the bundled "Root" list found through Bundle rather than a test file, so it checks the list
// the app actually ships.
TEST_F(SettingsListTest, RootListHoldsEveryProcessingSwitchWithTheCataloguesDefault) {
    const QString path = Bundle::pathForResource("Root", "plist");
    ASSERT_FALSE(path.isEmpty());
    QVRPreferenceTableViewController* screen = load(path);
    TableView* table = screen->tableView();
    EXPECT_EQ(screen->windowTitle(), "Settings");
    ASSERT_EQ(table->numberOfSections(), 3);

    // Every effect switch, with "TrueValue"/"FalseValue" that the defaults read as true and false.
    QMap<QString, bool> shown;
    // Only sections 0 and 1 are scanned for switches; section 2 is the "About" section, and rows
    // that cellAt yields as null (not a switch) are passed over by the if.
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
            if (auto* cell = cellAt<QVRPreferenceToggleSwitchCell>(screen, s, r)) {
                EXPECT_TRUE(UserDefaults::boolFromVariant(cell->trueValue())) << cell->key().toStdString();
                EXPECT_FALSE(UserDefaults::boolFromVariant(cell->falseValue())) << cell->key().toStdString();
                shown.insert(cell->key(), cell->control()->isOn());
            }
    // The fallback given to value() is the opposite of the catalogue's default, so an effect with
    // no switch fails: an effect on by default but absent reads false and is compared with true.
    for (const auto& effect : PlumeoImageProcessor::catalogue())
        EXPECT_EQ(shown.value(QString::fromLatin1(effect.key), !effect.onByDefault), effect.onByDefault)
            << effect.key;
    EXPECT_EQ(shown.value("vignetting_preference"), true);
    // The fallback true makes an absent switch fail, because the expected value is false.
    EXPECT_EQ(shown.value("rect_mode_preference", true), false);
    // Together with the checks above, this pins the number of distinct switch keys at ten, so an
    // extra or duplicated key shows.
    EXPECT_EQ(shown.size(), 10);

    auto* quality = cellAt<QVRPreferenceMultiValueCell>(screen, 1, 2);
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->key(), "jpeg_quality_preference");
    // The multi-value cell shows the title of the chosen value, not the stored number.
    EXPECT_EQ(quality->_label2->text(), "High (90)");

    EXPECT_EQ(table->headerTextInSection(2), "About");
    auto* version = cellAt<QVRPreferenceTitleValueCell>(screen, 2, 0);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->label2->text(), "3.05");
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 1})->accessoryType(),
              TableViewCell::AccessoryType::DetailDisclosureButton);
    // Cells are built from the list's defaults only; none of them may be written to the persistent
    // store just by being shown.
    EXPECT_TRUE(UserDefaults::standard().persistentValues().isEmpty()) << "showing the list stores nothing";
}

// Stores real booleans rather than the list's "TrueValue"/"FalseValue" forms, and the stored
// values override the defaults: rect_mode_preference is off by default in the Root test above but
// shows on here.
TEST_F(SettingsListTest, SwitchWrittenAsARealBooleanShowsIt) {
    store("rect_mode_preference", true);
    store("effect_greeny_preference", false);
    QVRPreferenceTableViewController* screen = load(Bundle::pathForResource("Root", "plist"));
    EXPECT_TRUE(cellAt<QVRPreferenceToggleSwitchCell>(screen, 1, 1)->control()->isOn());
    EXPECT_FALSE(cellAt<QVRPreferenceToggleSwitchCell>(screen, 0, 0)->control()->isOn());
}

TEST_F(SettingsListTest, ChildPanesAndFooters) {
    QVRPreferenceTableViewController* screen = load(data("child-panes.plist"));
    TableView* table = screen->tableView();
    EXPECT_EQ(screen->windowTitle(), "Reader");
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->headerTextInSection(0), "Account");
    EXPECT_EQ(table->footerTextInSection(0), "Your name is shown to people you share with.");
    EXPECT_EQ(table->headerTextInSection(1), "");
    EXPECT_EQ(table->footerTextInSection(1), "© 2026 Reader");
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);  // text field and child pane: blank rows
    // Compares the exact class name, so a subclass cell in that row would fail.
    EXPECT_STREQ(table->cellForRowAtIndexPath({0, 2})->metaObject()->className(), "QVRPreferenceCell");
    EXPECT_TRUE(cellAt<QVRPreferenceToggleSwitchCell>(screen, 0, 1)->control()->isOn());  // <true/> default
    EXPECT_EQ(cellAt<QVRPreferenceTitleValueCell>(screen, 1, 0)->label2->text(), "1.2 (345)");
}

// Reads a binary list; a slider fraction of 0.5 means its value sits halfway between its minimum
// and maximum.
TEST_F(SettingsListTest, BinaryListWithNumericChoicesAndASlider) {
    QVRPreferenceTableViewController* screen = load(data("numeric-multivalue.bplist"));
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(cellAt<QVRPreferenceMultiValueCell>(screen, 0, 0)->_label2->text(), "3 seconds");
    EXPECT_DOUBLE_EQ(cellAt<QVRPreferenceSliderCell>(screen, 0, 1)->control()->fraction(), 0.5);
    EXPECT_EQ(cellAt<QVRPreferenceSegmentedCell>(screen, 0, 2)->control()->selectedSegmentIndex(), 1);
}

// The stored string "NON" matches the switch's false value, so it shows off; clicking writes the
// true value as the string "OUI" rather than a boolean.
TEST_F(SettingsListTest, Utf16ListWithAccentedKeys) {
    store(QStringLiteral("économie"), "NON");
    QVRPreferenceTableViewController* screen = load(data("utf16-sliders.plist"));
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Réglages"));
    EXPECT_EQ(screen->tableView()->headerTextInSection(0), QStringLiteral("Luminosité"));
    EXPECT_DOUBLE_EQ(cellAt<QVRPreferenceSliderCell>(screen, 0, 0)->control()->fraction(), 0.5);
    auto* toggle = cellAt<QVRPreferenceToggleSwitchCell>(screen, 0, 1);
    EXPECT_FALSE(toggle->control()->isOn());
    toggle->control()->click();
    EXPECT_EQ(onDisk(QStringLiteral("économie")), QVariant("OUI"));
}

// Each broken list is written to the fixture's folder and read directly: a truncated dictionary,
// an array at the top, an internal entity declaration, 10000 nested arrays and an empty file. Each
// must fail with one line that starts with the file's name.
TEST_F(SettingsListTest, UnreadableListsGiveOneLineNamingTheFile) {
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"malformed.plist", "<plist><dict><key>a</key>"},
        {"array.plist", "<plist><array><string>x</string></array></plist>"},
        {"entities.plist",
         "<!DOCTYPE plist [<!ENTITY a "
         "\"aaaa\">]><plist><dict><key>k</key><string>&a;</string></dict></plist>"},
        {"deep.plist", "<plist>" + QByteArray("<array>").repeated(10000) +
                           QByteArray("</array>").repeated(10000) + "</plist>"},
        {"empty.plist", ""},
    };
    for (const auto& [name, bytes] : cases) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const Result<QVariantMap> list = readPreferenceList(path);
        const QString error = list.error();
        EXPECT_FALSE(list) << name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read the settings list %1: ").arg(name)))
            << error.toStdString();
        // One line only, so a reader's multi-line message would fail here.
        EXPECT_FALSE(error.contains('\n'));
    }
    // A file that does not exist must fail too; only the failure is checked, not the message.
    EXPECT_FALSE(readPreferenceList(dir_.filePath("missing.plist")));
}

}  // namespace
