#pragma once

#include <QGroupBox>

// A group frame drawn as designed: an etched border whose top runs through
// the middle of the caption, so controls placed 16 px down sit inside it.
class GroupFrame : public QGroupBox
{
    Q_OBJECT

public:
    GroupFrame(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
