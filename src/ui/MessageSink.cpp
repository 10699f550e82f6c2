/*
 * Puts messages and save-file questions on screen through Qt's own dialogs, each call blocking
 * until the operator has answered.
 */
#include "ui/MessageSink.h"

#include <QFileDialog>
#include <QMessageBox>

void MessageBoxSink::show(QWidget *parent, const Message &message)
{
    // Only Warning has an icon here; a message with any other icon value gets a plain box.
    const QMessageBox::Icon icon = message.icon == Message::Warning ? QMessageBox::Warning : QMessageBox::NoIcon;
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
