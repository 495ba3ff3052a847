// AlertView: an alert over a window: a title, a message and a row (or, from three on, a column) of
// buttons on a card in the middle of the window, over a dimmed backdrop that covers the whole window.
// It is drawn inside the window (a child widget laid over it, following its size), so it looks the
// same with or without a window manager, and it is window-modal: while it is up, clicks, keys and the
// window's shortcuts go to the alert, never to the screen beneath (only the quit shortcut, Ctrl+Q,
// passes). show() returns at once; nothing waits for the answer. Alerts shown one after the other
// stack, the newest on top.
//
// Buttons are numbered from 0 in the order given: the cancel button first, when there is one, then
// the other buttons in their order. Pressing a button (or Escape and close(), which count as the
// cancel button; without one they do nothing; Return presses the cancel button) emits
// didDismissWithButtonIndex with that number once, and the alert hides and deletes itself
// (deleteLater) whatever the receiver does. Title, message and button texts are shown as plain text,
// never as rich text. The buttons are QPushButtons named "alertButton0", "alertButton1", ... in
// index order.
//
// Thread: main. The alert is a child of `parent` (the window it covers), which deletes it should it
// go first; otherwise the alert deletes itself once dismissed. Hold it in a QPointer if you keep it.
// A receiver connected to didDismissWithButtonIndex may show another alert from there.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QLabel;

class AlertView : public QWidget {
    Q_OBJECT
public:
    // An empty `cancelButtonTitle` means no cancel button.
    AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
              const QStringList& otherButtonTitles, QWidget* parent);

    // Index of the cancel button (0), or -1 when there is none.
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    int numberOfButtons() const { return int(buttons_.size()); }
    QPushButton* buttonAtIndex(int index) const;
    QString buttonTitleAtIndex(int index) const;
    QString title() const;
    QString message() const;
    // The card holding the texts and the buttons.
    QWidget* card() const { return card_; }

    // As if button `index` had been pressed. Any other index (-1, say) takes the alert down without
    // emitting anything: the way to take down an alert that has no buttons. Does nothing once the
    // alert has been dismissed.
    void dismissWithClickedButtonIndex(int index);

    // The alerts up over `window`, oldest first.
    static QList<AlertView*> alertsOver(const QWidget* window);

signals:
    void didDismissWithButtonIndex(int buttonIndex);

public slots:
    // Escape and close(): the cancel button, when there is one.
    void reject();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* const card_;
    QLabel* titleLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QList<QPushButton*> buttons_;
    bool hasCancel_ = false;
    bool dismissed_ = false;
};
