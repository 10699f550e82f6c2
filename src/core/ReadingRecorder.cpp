#include "core/ReadingRecorder.h"

#include "core/Csv.h"
#include "core/Decode.h"
#include "core/FileGuard.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <utility>

QByteArray ReadingRecorder::csvHeader()
{
    return csv::line({QStringLiteral("时间"), QStringLiteral("温度(℃)"), QStringLiteral("湿度(%)"),
                      QStringLiteral("寄存器1"), QStringLiteral("寄存器2"), QStringLiteral("结果")});
}

QByteArray ReadingRecorder::csvLine(const Reading &reading)
{
    // Two answers to one request: the line is marked, and no value is taken.
    const bool values = reading.result != Exchange::TwoAnswers;
    QStringList fields{QDateTime::fromMSecsSinceEpoch(reading.timeMs).toString(Qt::ISODateWithMs),
                       values ? reply::shownText(reading.temperature) : QString(),
                       values ? reply::shownText(reading.humidity) : QString()};
    for (int i = 0; i < 2; ++i)
        fields << (values && i < reading.registers.size() ? QString::number(reading.registers[i]) : QString());
    fields << exchange::resultText(reading.result.value_or(Exchange::NoReply));
    return csv::line(fields);
}

bool ReadingRecorder::start(const QString &path, QString *error)
{
    stop();
    // Only a regular file or a new one: a FIFO or a terminal could make the
    // open or a write wait for ever.
    if (!fileguard::openForAppend(m_file, path, error))
        return false;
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
    if (m_waiting) {
        m_waiting->result = m_held;
        m_held.reset();
        record(*std::exchange(m_waiting, std::nullopt));
    }
    if (m_file.isOpen())
        m_file.close();
}

void ReadingRecorder::replyHeld(const Exchange &exchange)
{
    m_held = exchange.result;
}

void ReadingRecorder::exchangeEnded(const Exchange &exchange)
{
    m_held.reset();
    std::optional<Reading> waiting = std::exchange(m_waiting, std::nullopt);
    if (!waiting || exchange.result == Exchange::TwoAnswers)
        return;
    waiting->result = exchange.result;
    record(*waiting);
}

void ReadingRecorder::record(const Reading &reading)
{
    if (!m_file.isOpen())
        return;
    if (!reading.result && m_held) {
        m_waiting = reading;
        return;
    }
    // A line only for a reply that completed its own request, or for the
    // second answer that marks one: bytes that came late, and a reply whose
    // exchange was not yet final, are no reading of any request.
    if (reading.result != Exchange::Correct && reading.result != Exchange::OtherSender
        && reading.result != Exchange::TwoAnswers)
        return;
    // Written into a file that was removed (with its folder) or replaced,
    // the readings would be lost without a word.
    if (!fileguard::stillAtItsPath(m_file)) {
        m_reason = QFileInfo::exists(m_file.fileName()) ? QStringLiteral("Another file took its place")
                                                        : qt_error_string(ENOENT);
        fail();
        return;
    }
    if (!append(csvLine(reading)))
        fail();
}

void ReadingRecorder::fail()
{
    m_file.close();
    emit failed(m_file.fileName(), m_reason);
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
