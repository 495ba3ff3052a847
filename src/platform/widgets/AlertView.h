// AlertView: a small window-modal alert over a window: a title, a message and a row (or, from three
// on, a column) of buttons. show() returns at once; nothing waits for the answer.
//
// Buttons are numbered from 0 in the order given: the cancel button first, when there is one, then
// the other buttons in their order. Pressing a button (or Escape and the window's close button,
// which count as the cancel button; without one they do nothing; Return presses the cancel button)
// emits didDismissWithButtonIndex with that number once, and the alert closes and deletes itself
// (deleteLater) whatever the receiver does. Title, message and button texts
// are shown as plain text, never as rich text. The buttons are QPushButtons named "alertButton0",
// "alertButton1", ... in index order.
//
// Thread: main. The alert is a child of `parent` (usually a window), which deletes it should it go
// first; otherwise the alert deletes itself once dismissed. Hold it in a QPointer if you keep it.
// A receiver connected to didDismissWithButtonIndex may show another alert from there.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QPushButton;

class AlertView : public QDialog {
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

    // As if button `index` had been pressed. Any other index (-1, say) closes the alert without
    // emitting anything: the way to take down an alert that has no buttons. Does nothing once the
    // alert has been dismissed.
    void dismissWithClickedButtonIndex(int index);

signals:
    void didDismissWithButtonIndex(int buttonIndex);

public slots:
    void reject() override;

private:
    QList<QPushButton*> buttons_;
    bool hasCancel_ = false;
    bool dismissed_ = false;
};
