#include "ui/MessageSink.h"

#include <QFileDialog>
#include <QMessageBox>

void MessageBoxSink::show(QWidget *parent, const Message &message)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (message.icon) {
    case Message::NoIcon: icon = QMessageBox::NoIcon; break;
    case Message::Information: icon = QMessageBox::Information; break;
    case Message::Warning: icon = QMessageBox::Warning; break;
    case Message::Critical: icon = QMessageBox::Critical; break;
    }
    QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString MessageBoxSink::chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                                       const QString &filter, SaveMode mode)
{
    return QFileDialog::getSaveFileName(parent, title, suggested, filter, nullptr,
                                        mode == Append ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options());
}
