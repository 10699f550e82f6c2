/*
 * Renders a finished request as a line of text, CSV or JSON. In the last two the measurement flag
 * picks the set of fields and the reading, where there is one, fills them; without it the fields
 * stay in place but blank, so a reader finds the same columns or keys. The functions share no
 * state and leave the line end to the caller.
 */
#include "cli/RecordFormat.h"

#include "core/Decode.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace recordformat {

namespace {

QString isoTime(qint64 msSinceEpoch)
{
    // In UTC, so 0 becomes 1970-01-01T00:00:00.000Z wherever it runs.
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toUTC().toString(Qt::ISODateWithMs);
}

// Milliseconds with three decimals; empty without a reply.
QString roundTripMs(const Exchange &exchange)
{
    // 1234 µs becomes 1.234, and a round trip of 0 is still shown, as 0.000.
    return exchange.roundTripUs < 0 ? QString() : QString::number(exchange.roundTripUs / 1000.0, 'f', 3);
}

} // namespace

QString resultName(Exchange::Result result)
{
    switch (result) {
    case Exchange::Correct: return QStringLiteral("correct");
    case Exchange::CrcError: return QStringLiteral("crc-error");
    case Exchange::Exception: return QStringLiteral("exception");
    case Exchange::OtherSender: return QStringLiteral("other-sender");
    case Exchange::Incomplete: return QStringLiteral("incomplete");
    case Exchange::NoReply: return QStringLiteral("no-reply");
    }
    return QString();
}

QString text(const Record &record)
{
    // The last percent sign has no digit after it, so arg() leaves it as the unit.
    if (record.reading)
        return QStringLiteral("%1 °C  %2 %").arg(reply::shownText(record.reading->temperature),
                                                 reply::shownText(record.reading->humidity));
    return record.address;
}

QString csvHeader(bool measurement)
{
    // The names must stay in step with the order in which csvLine() adds its fields.
    return measurement ? QStringLiteral("time,temperature,humidity,register1,register2,result,diagnosis,round_trip_ms")
                       : QStringLiteral("time,address,result,diagnosis,round_trip_ms");
}

QString csvLine(const Record &record)
{
    QStringList fields{isoTime(record.exchange.sentAtMs)};
    if (record.measurement) {
        const QList<int> registers = record.reading ? record.reading->registers : QList<int>();
        fields << (record.reading ? reply::shownText(record.reading->temperature) : QString())
               << (record.reading ? reply::shownText(record.reading->humidity) : QString());
        // Two columns whatever the reading holds, as the header promises: a single register leaves
        // the second blank.
        for (int i = 0; i < 2; ++i)
            fields << (i < registers.size() ? QString::number(registers[i]) : QString());
    } else {
        fields << record.address;
    }
    fields << resultName(record.exchange.result) << record.exchange.resultText() << roundTripMs(record.exchange);
    return fields.join(QLatin1Char(','));
}

QString jsonLine(const Record &record)
{
    QJsonObject object{{QStringLiteral("time"), isoTime(record.exchange.sentAtMs)}};
    if (record.measurement) {
        QJsonArray registers;
        // Without a reading the array stays empty, while the two values below become null.
        if (record.reading) {
            for (int value : record.reading->registers)
                registers.append(value);
        }
        object.insert(QStringLiteral("temperature"),
                      record.reading ? QJsonValue(reply::shownText(record.reading->temperature)) : QJsonValue());
        object.insert(QStringLiteral("humidity"), record.reading ? QJsonValue(reply::shownText(record.reading->humidity)) : QJsonValue());
        object.insert(QStringLiteral("registers"), registers);
    } else {
        object.insert(QStringLiteral("address"),
                      record.address.isEmpty() ? QJsonValue() : QJsonValue(record.address));
    }
    object.insert(QStringLiteral("result"), resultName(record.exchange.result));
    object.insert(QStringLiteral("diagnosis"), record.exchange.resultText());
    // A plain number without the padding of the CSV: 1500 µs gives 1.5.
    object.insert(QStringLiteral("round_trip_ms"), record.exchange.roundTripUs < 0
                                                       ? QJsonValue()
                                                       : QJsonValue(record.exchange.roundTripUs / 1000.0));
    // The compact form has no line breaks, so a record stays on one line. QJsonObject sorts its
    // keys, so the order of the inserts does not show.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace recordformat
