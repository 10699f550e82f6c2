#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// One 16 x 16 light picture of the given colour, drawn by the program.
QPixmap lightPixmap(const QColor &colour);

// A thin line drawn between two corners of its own rectangle: a slash from the
// top-right to the bottom-left corner.
class LineWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LineWidget(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
