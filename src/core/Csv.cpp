#include "core/Csv.h"

#include <QAbstractItemModel>

namespace csv {

QByteArray field(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    QByteArray quoted = bytes;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QByteArray line(const QStringList &fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += field(fields[i]);
    }
    return out;
}

QByteArray lines(const QList<QStringList> &rows)
{
    QByteArray out;
    for (const QStringList &row : rows)
        out += line(row) + "\r\n";
    return out;
}

QByteArray table(const QAbstractItemModel &model)
{
    const int columns = model.columnCount();
    QStringList fields;
    for (int column = 0; column < columns; ++column)
        fields << model.headerData(column, Qt::Horizontal).toString();
    QByteArray out = line(fields) + "\r\n";
    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        fields.clear();
        for (int column = 0; column < columns; ++column)
            fields << model.index(row, column).data().toString();
        out += line(fields) + "\r\n";
    }
    return out;
}

} // namespace csv
