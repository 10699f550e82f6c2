#pragma once

#include <QComboBox>

// A drop-down list with an editable text field whose selection event fires
// exactly once per pick by the operator (also of the entry that is already
// selected); a position set by the program raises none. Typing into the text
// field neither selects an entry nor adds one.
class DropDownList : public QComboBox
{
    Q_OBJECT

public:
    explicit DropDownList(QWidget *parent = nullptr);

signals:
    void selected(int index);
};
