#pragma once

#include <QComboBox>

// A drop-down list with an editable text field whose selection event fires
// exactly once per pick: when the operator picks an entry (also the entry that
// is already selected) and when the program selects a position. Typing into
// the text field neither selects an entry nor adds one.
class DropDownList : public QComboBox
{
    Q_OBJECT

public:
    explicit DropDownList(QWidget *parent = nullptr);

    // Selects a position by program and raises selected() before returning.
    void selectPosition(int index);

signals:
    void selected(int index);
};
