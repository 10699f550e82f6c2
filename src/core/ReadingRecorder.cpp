#include "core/ReadingRecorder.h"

#include "core/Decode.h"

#include <QDateTime>
#include <QStringList>

QByteArray ReadingRecorder::csvHeader()
{
    return QStringLiteral("时间,温度(℃),湿度(%),寄存器1,寄存器2,结果").toUtf8();
}

QByteArray ReadingRecorder::csvLine(const Reading &reading)
{
    Exchange result;
    result.result = reading.result.value_or(Exchange::NoReply);
    QStringList fields{QDateTime::fromMSecsSinceEpoch(reading.timeMs).toString(Qt::ISODateWithMs),
                       reply::shownText(reading.temperature), reply::shownText(reading.humidity)};
    for (int i = 0; i < 2; ++i)
        fields << (i < reading.registers.size() ? QString::number(reading.registers[i]) : QString());
    fields << result.resultText();
    return fields.join(QLatin1Char(',')).toUtf8();
}

bool ReadingRecorder::start(const QString &path, QString *error)
{
    stop();
    m_file.setFileName(path);
    // Unbuffered: a full disk fails the write of its line, not a later flush.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    if (m_file.size() == 0 && !append(csvHeader())) {
        if (error)
            *error = m_reason;
        m_file.close();
        return false;
    }
    return true;
}

void ReadingRecorder::stop()
{
    if (m_file.isOpen())
        m_file.close();
}

void ReadingRecorder::record(const Reading &reading)
{
    if (!m_file.isOpen())
        return;
    if (!append(csvLine(reading))) {
        m_file.close();
        emit failed(m_file.fileName(), m_reason);
    }
}

bool ReadingRecorder::append(const QByteArray &line)
{
    const QByteArray bytes = line + "\r\n";
    const qint64 start = m_file.size();
    qint64 done = 0;
    // A disk that fills takes part of a line and then refuses the rest with
    // its reason; the part is cut off again, so the file holds whole lines.
    while (done < bytes.size()) {
        const qint64 written = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            m_reason = m_file.errorString();
            m_file.resize(start);
            return false;
        }
        done += written;
    }
    return true;
}
