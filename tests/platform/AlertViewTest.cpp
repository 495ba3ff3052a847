/*
 * Tests AlertView, an overlay built from a title, a message, an optional cancel title and other
 * titles, which covers its parent window. Each test runs without an event loop, so the
 * self-deletion an alert schedules when dismissed is flushed by hand with runDeferredDeletes
 * before a QPointer is checked for null. Told records every index the alert reports through
 * didDismissWithButtonIndex, which shows that a dismissal is reported once, or not at all when the
 * program takes the alert down. The checks also cover button numbering, plain-text labels, Escape
 * handling, the blocking of input meant for the window beneath, and showing a second alert from
 * the dismissal signal.
 */
#include "platform/widgets/AlertView.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <vector>

namespace {

// The indexes an alert told, in order.
struct Told {
    // The connection has no context object and the lambda captures this, so a Told must outlive
    // every signal its alert emits.
    explicit Told(AlertView* alert) {
        QObject::connect(alert, &AlertView::didDismissWithButtonIndex,
                         [this](int i) { indexes.push_back(i); });
    }
    std::vector<int> indexes;
};

// Delivers pending deleteLater requests at once, because these tests run no event loop; until this
// runs, a dismissed alert is hidden but still alive.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// expected lists button titles in index order, and cancelIndex is -1 when cancel is empty, because
// then no cancel button exists.
struct ButtonCase {
    const char* name;
    QString cancel;
    QStringList others;
    QStringList expected;  // titles by index
    int cancelIndex;
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class AlertViewButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(AlertViewButtons, AreNumberedCancelFirstAndTellTheIndexPressedOnce) {
    const ButtonCase& c = GetParam();
    QWidget window;
    window.resize(320, 480);
    window.show();
    // Each round builds a fresh alert and presses a different index, so every button is the
    // dismissing one once; CancelAndOthers runs four rounds.
    for (int pressed = 0; pressed < c.expected.size(); ++pressed) {
        QPointer<AlertView> alert =
            new AlertView(QStringLiteral("Instruction"), QStringLiteral("text"), c.cancel, c.others, &window);
        ASSERT_EQ(alert->numberOfButtons(), c.expected.size());
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
        for (int i = 0; i < c.expected.size(); ++i) {
            // Buttons are found by object name "alertButton<i>", which ties each widget to the
            // index buttonAtIndex reports.
            auto* button = alert->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(i));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), c.expected[i]);
            EXPECT_EQ(alert->buttonAtIndex(i), button);
        }
        Told told(alert);
        alert->show();  // returns at once
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->geometry(), window.rect()) << "the alert covers the window";
        EXPECT_EQ(AlertView::alertsOver(&window), QList<AlertView*>{alert.data()});

        alert->buttonAtIndex(pressed)->click();
        // The modulo wraps around: with the single CancelOnly button the second press hits the
        // same button, and with four buttons and pressed 3 it hits index 0.
        alert->buttonAtIndex((pressed + 1) % c.expected.size())
            ->click();  // a second press counts for nothing
        EXPECT_EQ(told.indexes, std::vector<int>{pressed});
        EXPECT_FALSE(alert->isVisible());
        runDeferredDeletes();
        EXPECT_TRUE(alert.isNull()) << "the alert deletes itself";
    }
}

// The name generator gives each instance a readable suffix such as NoCancel instead of a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertViewButtons,
    ::testing::Values(ButtonCase{"CancelOnly", "Close", {}, {"Close"}, 0},
                      ButtonCase{"NoCancel", "", {"Upload", "Cancel"}, {"Upload", "Cancel"}, -1},
                      ButtonCase{"CancelAndOthers",
                                 "Cancel",
                                 {"Retry", "Later", "Never"},
                                 {"Cancel", "Retry", "Later", "Never"},
                                 0}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST(AlertView, ShowsTitleAndMessageAsPlainText) {
    QWidget window;
    // The text mixes tags, an entity and a newline; each label must use Qt::PlainText so that all
    // of it shows literally.
    const QString rich = QStringLiteral("<b>Bold</b> &amp; <a href=\"http://x\">link</a>\nsecond line");
    QPointer<AlertView> alert =
        new AlertView(QStringLiteral("<i>Title</i>"), rich, QStringLiteral("OK"), {}, &window);
    const QList<QLabel*> labels = alert->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_EQ(alert->message(), rich);
    EXPECT_EQ(alert->title(), QStringLiteral("<i>Title</i>"));
    // Deleted by hand because it was never dismissed, so it never scheduled its own deletion.
    delete alert;
}

TEST(AlertView, EscapeIsTheCancelButtonAndWithoutOneDoesNothing) {
    QWidget window;
    window.show();
    QPointer<AlertView> withCancel = new AlertView(QStringLiteral("t"), QStringLiteral("m"),
                                                   QStringLiteral("Close"), {QStringLiteral("Go")}, &window);
    Told toldCancel(withCancel);
    withCancel->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(withCancel, &escape);
    EXPECT_EQ(toldCancel.indexes, std::vector<int>{0});

    QPointer<AlertView> noCancel =
        new AlertView(QStringLiteral("t"), QStringLiteral("m"), {},
                      {QStringLiteral("Retry"), QStringLiteral("Cancel")}, &window);
    Told toldNothing(noCancel);
    noCancel->show();
    QCoreApplication::sendEvent(noCancel, &escape);
    // Neither Escape nor close() dismisses an alert without a cancel button; it is still alive and
    // visible after the deferred deletes are flushed.
    noCancel->close();
    runDeferredDeletes();
    ASSERT_FALSE(noCancel.isNull());
    EXPECT_TRUE(noCancel->isVisible()) << "an alert without a cancel button waits for a button";
    EXPECT_TRUE(toldNothing.indexes.empty());

    // Index -1 takes the alert down without emitting the signal, yet it still schedules its
    // deletion.
    noCancel->dismissWithClickedButtonIndex(-1);  // taken down by the program: nobody is told
    EXPECT_TRUE(toldNothing.indexes.empty());
    runDeferredDeletes();
    EXPECT_TRUE(noCancel.isNull());
}

TEST(AlertView, KeepsTheWindowsShortcutsAndClicksFromTheScreenBeneath) {
    QWidget window;
    window.resize(320, 480);
    int triggered = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::Key_Space));
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    window.addAction(action);
    auto* beneath = new QPushButton(QStringLiteral("beneath"), &window);
    int clicked = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++clicked; });
    window.show();
    window.activateWindow();
    auto* alert =
        new AlertView(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("Close"), {}, &window);
    alert->show();
    QTest::keyClick(alert, Qt::Key_Space);
    // The alert covers the window from the same origin, so the beneath button's centre in window
    // coordinates falls on the alert at that point.
    QTest::mouseClick(alert, Qt::LeftButton, {}, beneath->geometry().center());
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(clicked, 0);
    QTest::keyClick(alert, Qt::Key_Tab);
    // With only the Close button, Tab has nowhere else to go inside the alert, so focus stays on
    // index 0.
    EXPECT_EQ(window.focusWidget(), alert->buttonAtIndex(0)) << "Tab stays within the alert";
    delete alert;
}

TEST(AlertView, AReceiverMayShowTheNextAlert) {
    QWidget window;
    window.show();
    auto* first = new AlertView(QStringLiteral("1"), {}, QStringLiteral("Next"), {}, &window);
    QPointer<AlertView> second;
    // The receiver uses window as its context and creates the second alert while the first is
    // being dismissed; the second alert must survive when the first one's deletion is flushed.
    QObject::connect(first, &AlertView::didDismissWithButtonIndex, &window, [&] {
        second = new AlertView(QStringLiteral("2"), {}, QStringLiteral("Close"), {}, &window);
        second->show();
    });
    first->show();
    first->buttonAtIndex(0)->click();
    runDeferredDeletes();
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
}

}  // namespace
