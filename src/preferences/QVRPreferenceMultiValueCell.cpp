/*
 * Shows a multi-value row's title and current choice in two labels and opens a chooser on tap. The
 * chooser is wired back to this cell for label updates, and its failed writes go on to the
 * settings screen.
 */
#include "preferences/QVRPreferenceMultiValueCell.h"

#include "platform/Log.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/QVRPreferenceLabels.h"
#include "preferences/QVRPreferenceMultiValueTableViewController.h"
#include "preferences/QVRPreferenceTableViewController.h"
#include "preferences/QVRPreferenceValues.h"

#include <memory>

QVRPreferenceMultiValueCell::QVRPreferenceMultiValueCell(const QString& reuseIdentifier, QWidget* parent)
    : QVRPreferenceCell(reuseIdentifier, parent),
      _label(QVRPreferenceLabels::make(this, QRect(20 - kInset, 2, 150, 40), Qt::AlignLeft, Qt::black)),
      _label2(QVRPreferenceLabels::make(this, QRect(85 - kInset, 2, 200, 40), Qt::AlignRight, Qt::gray)) {
    setAccessoryType(AccessoryType::DisclosureIndicator);
}

void QVRPreferenceMultiValueCell::setData(const QVariantMap& data) {
    QVRPreferenceCell::setData(data);
    updateValue();
}

void QVRPreferenceMultiValueCell::updateValue() {
    _label->setText(title());
    if (!_data.contains(QStringLiteral("Titles")) && !_data.contains(QStringLiteral("Values"))) {
        _label2->setText(QVRPreferenceValues::displayText(value()));
    } else {
        const QVariantList t = titles(), v = values();
        // Values are cut to the titles' length so t[n] is always in range; with 3 values and 2
        // titles, only the first two values can match.
        const qsizetype n = QVRPreferenceValues::indexOfValue(v.mid(0, t.size()), value());
        if (n >= 0) _label2->setText(t[n].toString());
    }
    QVRPreferenceLabels::share(_label, _label2, 20 - kInset, 285 - kInset);
}

void QVRPreferenceMultiValueCell::tableViewController(QVRPreferenceTableViewController* controller,
                                                      TableView*, const IndexPath&) {
    // Owned here until pushed; when no stack is found it is destroyed on return.
    auto chooser = std::make_unique<QVRPreferenceMultiValueTableViewController>();
    chooser->setDataProvider(_data);
    chooser->setDelegate(this);
    if (controller)
        connect(chooser.get(), &QVRPreferenceMultiValueTableViewController::valueNotSaved, controller,
                &QVRPreferenceTableViewController::valueNotSaved);
    if (NavigationStack* stack = controller ? NavigationStack::navigationStackOf(controller) : nullptr)
        stack->pushViewController(chooser.release(), true);
    else
        plumeoLog(QStringLiteral("no navigation stack to show the choices of %1").arg(key()));
    // The row is deselected whether or not the chooser was shown.
    setSelected(false, false);
}
