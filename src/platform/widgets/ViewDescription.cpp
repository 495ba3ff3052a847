/*
 * Describes a widget by its meta-object class name, plus "#" and its object name when it has one.
 */
#include "platform/widgets/ViewDescription.h"

#include <QWidget>

QString viewDescription(const QWidget* widget) {
    if (!widget) return {};
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) text += u'#' + widget->objectName();
    return text;
}
