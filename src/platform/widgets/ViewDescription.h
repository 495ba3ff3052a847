// viewDescription: a one-line description of a widget for searching widget trees: its class name,
// followed by "#" and its object name when it has one ("QPushButton#shutterButton", "QWidget").
// Empty for a null widget.
//
// Thread: main.
#pragma once

#include <QString>

class QWidget;

QString viewDescription(const QWidget* widget);
