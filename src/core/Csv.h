#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

class QAbstractItemModel;

// The CSV the tool writes (the recording, the traffic export, the command
// line's output): UTF-8, fields separated by commas, lines ended by CR LF.
// A field holding a comma, a double quote, CR or LF is put in double quotes
// with its quotes doubled (RFC 4180); any other field is written as it is.
namespace csv {

QByteArray field(const QString &text);
// One line written field by field into bytes held in place, as line()
// writes it: no string a field, for the lines written at every reply.
class LineWriter
{
public:
    // The next field, as UTF-8.
    void add(QByteArrayView utf8);
    void add(const QString &text) { add(QByteArrayView(text.toUtf8())); }
    // The line so far, without its line end.
    QByteArrayView bytes() const { return QByteArrayView(m_line.constData(), m_line.size()); }

private:
    QVarLengthArray<char, 256> m_line;
    bool m_started = false; // a field is written: the next one follows a comma
};

// One line of fields, without its line end.
QByteArray line(const QStringList &fields);
// Lines, each ended by CR LF.
QByteArray lines(const QList<QStringList> &rows);

// A table model's display texts: its horizontal header, then every row.
QByteArray table(const QAbstractItemModel &model);

} // namespace csv
