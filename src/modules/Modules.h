#pragma once

#include <QString>

class NetSocket;
class QWidget;
class TrendView;

// The programs' modules, each loaded when first asked for.
namespace modules {

// A new socket of the network module; null with *error when the module
// cannot be loaded.
NetSocket *newNetSocket(QString *error);
// A new trend window, a child of parent; null with *error when the module
// cannot be loaded.
TrendView *newTrendWindow(QWidget *parent, QString *error);

} // namespace modules
