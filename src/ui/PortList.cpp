#include "ui/PortList.h"

#include <QLineEdit>

DropDownList::DropDownList(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box would otherwise select (and report as activated)
    // the entry matching typed text when editing finishes, on Enter and on
    // focus-out, and complete typed text to an entry.
    setCompleter(nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    // activated() is raised for every pick by the operator, also a re-pick of
    // the current entry; currentIndexChanged() is not, and would also fire
    // when the program sets a position, so only activated() is used.
    connect(this, &QComboBox::activated, this, &DropDownList::selected);
}
