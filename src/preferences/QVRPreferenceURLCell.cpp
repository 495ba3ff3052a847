/*
 * Shows the title with a detail-disclosure button. The controller hands a tap to the cell through
 * tableViewController, which opens the row's value as a link.
 */
#include "preferences/QVRPreferenceURLCell.h"

#include "platform/Log.h"
#include "platform/widgets/OpenURL.h"

#include <QUrl>

QVRPreferenceURLCell::QVRPreferenceURLCell(const QString& reuseIdentifier, QWidget* parent)
    : QVRPreferenceCell(reuseIdentifier, parent) {
    setAccessoryType(AccessoryType::DetailDisclosureButton);
}

void QVRPreferenceURLCell::setData(const QVariantMap& data) {
    QVRPreferenceCell::setData(data);
    setText(title());
}

void QVRPreferenceURLCell::tableViewController(QVRPreferenceTableViewController*, TableView*,
                                               const IndexPath&) {
    const QVariant v = value();
    // A value that is not a text becomes an empty link, which openURL refuses, so it ends in the
    // log line. Trimming keeps surrounding spaces from spoiling a link.
    const QString text = v.typeId() == QMetaType::QString ? v.toString().trimmed() : QString();
    // StrictMode makes malformed text give an invalid QUrl rather than one Qt has repaired.
    if (!openURL(QUrl(text, QUrl::StrictMode)))
        plumeoLog(QStringLiteral("cannot open the link '%1'").arg(text));
}
