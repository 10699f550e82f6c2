#pragma once

#include <QIcon>
#include <QString>

// The product's identity texts and icon, kept in one place.
namespace identity {

// The program's name, also the title of its message boxes.
QString programName();
// Model, brand, what the tool is, maker and web address.
QString windowTitle();
// The footer line: maker, telephone and web address.
QString footerText();
// A small drawn icon: a thermometer beside a drop.
QIcon windowIcon();

} // namespace identity
