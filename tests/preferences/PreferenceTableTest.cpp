// The settings table: grouping into sections, the cell chosen per "Type", reuse, log lines, titles
// and taps.
#include "PreferenceFixture.h"
#include "platform/widgets/OpenURL.h"
#include "preferences/QVRPreferenceCell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>

namespace {

// One expected section: header, footer and row titles, checked in order.
struct Section {
    QString header, footer;
    QStringList rows;  // the "Title" of each row
};

// A named specifier list and the sections it must produce; an invalid specifiers value leaves
// "PreferenceSpecifiers" out of the provider.
struct GroupingCase {
    const char* name;
    QVariant specifiers;  // the "PreferenceSpecifiers" entry (invalid: absent)
    std::vector<Section> sections;
};

const QString kSwitch = QStringLiteral("PSToggleSwitchSpecifier");
const QString kSlider = QStringLiteral("PSSliderSpecifier");

class GroupingTest : public PreferenceTest, public ::testing::WithParamInterface<GroupingCase> {};

// Each section is checked twice, through the controller's data-source methods and through what the
// table itself shows, so the two must agree.
TEST_P(GroupingTest, SectionsHeadersFootersAndRows) {
    const GroupingCase& c = GetParam();
    QVRPreferenceTableViewController screen;
    QVariantMap provider;
    if (c.specifiers.isValid()) provider.insert(QStringLiteral("PreferenceSpecifiers"), c.specifiers);
    screen.setDataProvider(provider);
    TableView* table = screen.tableView();
    ASSERT_EQ(screen.numberOfSectionsInTableView(table), int(c.sections.size()));
    ASSERT_EQ(table->numberOfSections(), int(c.sections.size()));
    for (int s = 0; s < int(c.sections.size()); ++s) {
        SCOPED_TRACE(s);
        const Section& want = c.sections[size_t(s)];
        EXPECT_EQ(screen.titleForHeaderInSection(table, s), want.header);
        EXPECT_EQ(screen.titleForFooterInSection(table, s), want.footer);
        EXPECT_EQ(table->headerTextInSection(s), want.header);
        EXPECT_EQ(table->footerTextInSection(s), want.footer);
        ASSERT_EQ(screen.numberOfRowsInSection(table, s), int(want.rows.size()));
        for (int r = 0; r < int(want.rows.size()); ++r) {
            EXPECT_EQ(screen._preferenceSpecifierForRowAtIndexPath({s, r}).value("Title").toString(),
                      want.rows[r]);
            auto* cell = qobject_cast<QVRPreferenceCell*>(table->cellForRowAtIndexPath({s, r}));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->title(), want.rows[r]);
        }
    }
}

// A group with the footer under the name settings bundles use, and optionally under ours too.
QVariantMap footerTextGroup(const QString& footerText, const QString& footerTitle = {}) {
    // An empty footerTitle adds no "FooterTitle", because group() inserts only non-empty texts.
    QVariantMap g = group("G", footerTitle);
    g.insert(QStringLiteral("FooterText"), footerText);
    return g;
}

// Two titles against one value, so the row is dropped from the list.
QVariantMap unequalMultiValue() {
    return row(QStringLiteral("PSMultiValueSpecifier"), QStringLiteral("M"),
               {{"Key", "m"}, {"Titles", QVariantList{"x", "y"}}, {"Values", QVariantList{1}}});
}

// Rows before the first group get a section without a header. Each group starts a section, even an
// empty one at the end. An empty, missing or non-list list gives one empty section. Entries that
// are not dictionaries are skipped. "FooterTitle" wins over "FooterText". A multi-value row with
// neither list is kept, but one with only titles is dropped.
INSTANTIATE_TEST_SUITE_P(
    Lists, GroupingTest,
    ::testing::Values(
        GroupingCase{"RowBeforeFirstGroupGetsImplicitSection",
                     QVariantList{row(kSwitch, "A"), group("G"), row(kSlider, "B")},
                     {{"", "", {"A"}}, {"G", "", {"B"}}}},
        GroupingCase{"TwoGroupsInARowGiveAnEmptySection",
                     QVariantList{group("G1"), group("G2"), row(kSwitch, "A")},
                     {{"G1", "", {}}, {"G2", "", {"A"}}}},
        GroupingCase{
            "FooterWithoutHeader", QVariantList{group("", "F"), row(kSwitch, "A")}, {{"", "F", {"A"}}}},
        GroupingCase{"GroupAtTheEndGivesTrailingSection",
                     QVariantList{row(kSwitch, "A"), group("End", "Foot")},
                     {{"", "", {"A"}}, {"End", "Foot", {}}}},
        GroupingCase{"EmptyList", QVariantList{}, {{"", "", {}}}},
        GroupingCase{"MissingList", QVariant(), {{"", "", {}}}},
        GroupingCase{"ListIsNotAnArray", QVariant(QStringLiteral("rows")), {{"", "", {}}}},
        GroupingCase{"EntriesThatAreNotDictionariesAreSkipped",
                     QVariantList{QStringLiteral("junk"), row(kSwitch, "A"), 5, group("G"), QVariantList{},
                                  row(kSlider, "B")},
                     {{"", "", {"A"}}, {"G", "", {"B"}}}},
        GroupingCase{"ChoicesOfUnequalLengthAreSkipped",
                     QVariantList{group("G"), unequalMultiValue(), row(kSwitch, "A")},
                     {{"G", "", {"A"}}}},
        GroupingCase{"FooterTextIsTheFooter",
                     QVariantList{footerTextGroup("Text"), row(kSwitch, "A")},
                     {{"G", "Text", {"A"}}}},
        GroupingCase{"FooterTitleWinsOverFooterText",
                     QVariantList{footerTextGroup("Text", "Title"), row(kSwitch, "A")},
                     {{"G", "Title", {"A"}}}},
        GroupingCase{"MultiValueWithoutChoicesIsKept",
                     QVariantList{row("PSMultiValueSpecifier", "Language", {{"Key", "lang"}}),
                                  row("PSMultiValueSpecifier", "Half", {{"Titles", QVariantList{"x"}}})},
                     {{"", "", {"Language"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a provider the screen shows one empty section. Setting std::nullopt empties the rows
// again but keeps the window title set by the earlier list.
TEST_F(PreferenceTest, NoDataProviderShowsOneEmptySectionAndKeepsTheTitle) {
    QVRPreferenceTableViewController screen;
    EXPECT_EQ(screen.numberOfSectionsInTableView(screen.tableView()), 1);
    EXPECT_EQ(screen.numberOfRowsInSection(screen.tableView(), 0), 0);
    screen.setDataProvider(
        QVariantMap{{"Title", "Settings"}, {"PreferenceSpecifiers", QVariantList{row(kSwitch, "A")}}});
    screen.setDataProvider(std::nullopt);
    EXPECT_EQ(screen.numberOfSectionsInTableView(screen.tableView()), 1);
    EXPECT_EQ(screen.numberOfRowsInSection(screen.tableView(), 0), 0);
    EXPECT_EQ(screen.windowTitle(), "Settings");
}

// Each entry logs "type" and its Type, with "(null)" for a dictionary without one, and each group
// then logs "add". Entries are counted from 0, so the number 7 is entry 3 and gets the only
// warning; the empty dictionary gets none. A new list clears warnings().
TEST_F(PreferenceTest, LogsEveryTypeAndEverySectionAndOneWarningPerBadEntry) {
    LogCapture log;
    QVRPreferenceTableViewController screen;
    screen.setDataProvider(QVariantMap{
        {"PreferenceSpecifiers", QVariantList{group("G"), row(kSwitch, "A"), QVariantMap{}, 7, group("H")}}});
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList{"type PSGroupSpecifier", "add", "type PSToggleSwitchSpecifier", "type (null)",
                           "settings list: entry 3 is not a dictionary; skipped", "type PSGroupSpecifier"}));
    EXPECT_EQ(lines.value(6), "add");
    EXPECT_EQ(lines.size(), 7);
    EXPECT_EQ(screen.warnings(), QStringList{"entry 3 is not a dictionary; skipped"});
    screen.setDataProvider(QVariantMap{{"PreferenceSpecifiers", QVariantList{group("G")}}});
    EXPECT_EQ(screen.warnings(), QStringList{}) << "each list is judged afresh";
}

// The cell class follows the exact, case-sensitive type. Misspelled, lowercase, unknown or empty
// types get the base QVRPreferenceCell. Each cell's reuse identifier is the type text itself.
// Matching titles and values keep the multi-value row from being dropped.
TEST_F(PreferenceTest, CellClassFollowsTheExactType) {
    const std::vector<std::pair<QString, const char*>> cases = {
        {"PSToggleSwitchSpecifier", "QVRPreferenceToggleSwitchCell"},
        {"PSSliderSpecifier", "QVRPreferenceSliderCell"},
        {"PSSegmentedControllSpecifier", "QVRPreferenceSegmentedCell"},
        {"PSSegmentedControlSpecifier", "QVRPreferenceCell"},  // one "l": not a type of ours
        {"PSTitleValueSpecifier", "QVRPreferenceTitleValueCell"},
        {"PSURLSpecifier", "QVRPreferenceURLCell"},
        {"PSMultiValueSpecifier", "QVRPreferenceMultiValueCell"},
        {"pstoggleswitchspecifier", "QVRPreferenceCell"},
        {"PSChildPaneSpecifier", "QVRPreferenceCell"},
        {"", "QVRPreferenceCell"},
    };
    QVariantList list;
    for (const auto& [type, _] : cases)
        list << QVariantMap{{"Type", type}, {"Titles", QVariantList{"a"}}, {"Values", QVariantList{"a"}}};
    QVRPreferenceTableViewController* screen = showScreen(list);
    for (int i = 0; i < int(cases.size()); ++i) {
        TableViewCell* cell = screen->tableView()->cellForRowAtIndexPath({0, i});
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_STREQ(cell->metaObject()->className(), cases[size_t(i)].second)
            << cases[size_t(i)].first.toStdString();
        EXPECT_EQ(cell->reuseIdentifier(), cases[size_t(i)].first);
    }
}

TEST_F(PreferenceTest, CellsAreReusedPerTypeAndShowOnlyTheNewRow) {
    QVRPreferenceTableViewController* screen =
        showScreen({row(kSwitch, "A"), QVariantMap{{"Title", "untyped"}}});
    TableViewCell* switchCell = screen->tableView()->cellForRowAtIndexPath({0, 0});
    QPointer<TableViewCell> untyped = screen->tableView()->cellForRowAtIndexPath({0, 1});
    screen->setDataProvider(QVariantMap{{"PreferenceSpecifiers", QVariantList{row(kSwitch, "B")}}});
    auto* reused = cellAt<QVRPreferenceCell>(screen, 0, 0);
    EXPECT_EQ(reused, switchCell);
    EXPECT_EQ(reused->text(), "B");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(untyped.isNull()) << "a cell without a type is never kept for reuse";
}

// "Title" sets the screen's title, which the bar follows. Lowercase "title" sets the stack's
// window title. A list without either keeps the screen's title but clears the stack's. A screen
// outside a stack ignores "title".
TEST_F(PreferenceTest, TitlesFromTheList) {
    QVRPreferenceTableViewController* screen = showScreen({});
    screen->setDataProvider(QVariantMap{{"Title", "Plumeo"}, {"title", "Pane"}});
    EXPECT_EQ(screen->windowTitle(), "Plumeo");
    EXPECT_EQ(stack_->title(), "Plumeo");  // the bar follows the top screen
    EXPECT_EQ(stack_->windowTitle(), "Pane");
    screen->setDataProvider(QVariantMap{});
    EXPECT_EQ(screen->windowTitle(), "Plumeo");
    EXPECT_EQ(stack_->windowTitle(), "");

    QVRPreferenceTableViewController alone;  // no stack: "title" has nowhere to go
    alone.setDataProvider(QVariantMap{{"title", "Pane"}});
    EXPECT_EQ(alone.windowTitle(), "");
}

// A row of unknown type handles no tap, so it stays selected and nothing is pushed.
TEST_F(PreferenceTest, TapOnABlankRowDoesNothingAndLeavesItSelected) {
    QVRPreferenceTableViewController* screen = showScreen({row("Unknown", "X")});
    screen->tableView()->selectRowAtIndexPath({0, 0});
    EXPECT_TRUE(screen->tableView()->cellForRowAtIndexPath({0, 0})->isSelected());
    EXPECT_EQ(stack_->count(), 1);
}

// A tap on a link row reaches its cell, which opens the row's URL exactly once.
TEST_F(PreferenceTest, TapIsForwardedToTheRowsCell) {
    QList<QUrl> opened;
    setOpenURLHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QVRPreferenceTableViewController* screen =
        showScreen({row("PSURLSpecifier", "Site", {{"Value", "https://example.org/a"}})});
    screen->tableView()->selectRowAtIndexPath({0, 0});
    setOpenURLHandler({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/a")});
}

}  // namespace

namespace {

// Sends a left-button press and then a release to the widget at the point given; the button is
// held only in the press event. The events are delivered at once, not queued.
void clickAt(QWidget* widget, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
}

// A mouse click selects the blank row. A click on the multi-value row moves the selection there
// and pushes its chooser, giving two controllers on the stack.
TEST_F(PreferenceTest, MouseClickOnARowSelectsItAndReachesItsCell) {
    QVRPreferenceTableViewController* screen =
        showScreen({row("Blank", "X"),
                    row("PSMultiValueSpecifier", "M",
                        {{"Key", "m"}, {"Titles", QVariantList{"a"}}, {"Values", QVariantList{"a"}}})});
    TableView* table = screen->tableView();
    clickAt(table->cellForRowAtIndexPath({0, 0}), QPoint(50, 20));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isSelected());
    clickAt(table->cellForRowAtIndexPath({0, 1}), QPoint(50, 20));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isSelected()) << "one row selected at a time";
    EXPECT_EQ(stack_->count(), 2);
}

// The right button stays hidden until setRightButton gives it a title and action. Popping fails
// when only the root screen is on the stack.
TEST_F(PreferenceTest, NavigationBarRightButtonRunsItsAction) {
    showScreen({});
    int done = 0;
    EXPECT_TRUE(stack_->rightButton()->isHidden());
    stack_->setRightButton("Done", [&] { ++done; });
    EXPECT_FALSE(stack_->rightButton()->isHidden());
    stack_->rightButton()->click();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(stack_->popViewController(false)) << "the root screen stays";
}

}  // namespace

namespace {

TEST_F(PreferenceTest, ListTextsAreShownAsPlainText) {
    // Markup in header, footer, titles, values and window title must reach each label as plain
    // text, not rendered.
    const QString markup = QStringLiteral("<b>bold</b><img src=\"/etc/passwd\">");
    QVRPreferenceTableViewController* screen =
        showScreen({group(markup, markup), row("PSToggleSwitchSpecifier", markup),
                    row("PSTitleValueSpecifier", markup, {{"Value", markup}})});
    screen->setWindowTitle(markup);
    QList<QLabel*> labels = stack_->findChildren<QLabel*>();
    int shown = 0;
    for (QLabel* label : labels)
        if (label->text() == markup) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            ++shown;
        }
    EXPECT_EQ(shown, 6);  // header, footer, switch title, both title-value labels, the bar's title
}

}  // namespace
