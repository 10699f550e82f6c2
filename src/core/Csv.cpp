/*
 * Builds CSV text in layers: a LineWriter quotes and joins the fields of one line, and lines() and
 * table() end each finished line with CR LF. A writer cannot be reset, so each line takes a new
 * one.
 */
#include "core/Csv.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace csv {

void LineWriter::add(QByteArrayView utf8)
{
    // The flag, not the length of m_line, decides: an empty first field followed by "a" must give
    // ,a.
    if (m_started)
        m_line.append(',');
    m_started = true;
    // Comparing single bytes is enough, since UTF-8 encodes other characters entirely in bytes
    // above 0x7F.
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(utf8.begin(), utf8.end(), special)) {
        m_line.append(utf8.data(), utf8.size());
        return;
    }
    m_line.append('"');
    for (const char c : utf8) {
        if (c == '"')
            m_line.append('"');
        m_line.append(c);
    }
    m_line.append('"');
}

QByteArray field(const QString &text)
{
    LineWriter out;
    out.add(text);
    // Copies the bytes, because the view points into out, which ends here.
    return out.bytes().toByteArray();
}

QByteArray line(const QStringList &fields)
{
    LineWriter out;
    for (const QString &text : fields)
        out.add(text);
    return out.bytes().toByteArray();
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
        // A cell without data gives an empty field, so later columns keep their place.
        for (int column = 0; column < columns; ++column)
            fields << model.index(row, column).data().toString();
        out += line(fields) + "\r\n";
    }
    return out;
}

} // namespace csv
