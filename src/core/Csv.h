#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

// The CSV the tool writes (the recording, the traffic export, the command
// line's output): UTF-8, fields separated by commas, lines ended by CR LF.
// A field holding a comma, a double quote, CR or LF is put in double quotes
// with its quotes doubled (RFC 4180); any other field is written as it is.
namespace csv {

QByteArray field(const QString &text);
// One line of fields, without its line end.
QByteArray line(const QStringList &fields);
// Lines, each ended by CR LF.
QByteArray lines(const QList<QStringList> &rows);

// A table model's display texts: its horizontal header, then every row.
QByteArray table(const QAbstractItemModel &model);

} // namespace csv
