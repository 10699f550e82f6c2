#include "cli/Rows.h"

#include "cli/Words.h"
#include "core/Decode.h"
#include "core/Frame.h"
#include "core/Csv.h"
#include "core/Numbers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace cli {

namespace {

QString isoTime(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString latin1(const ValueText &text)
{
    return QString::fromLatin1(bytesOf(text));
}

QString optionalText(const std::optional<double> &value)
{
    return value ? numbers::formatFixed2(*value) : QString();
}

QJsonValue optionalNumber(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// An outcome's name in the summary: the field's word, or the window's in Chinese.
QString outcomeLabel(Outcome outcome)
{
    if (!words::chinese())
        return outcomeName(outcome);
    switch (outcome) {
    case Outcome::Correct: return QStringLiteral("正确");
    case Outcome::ErrorReading: return QStringLiteral("错误读数");
    case Outcome::CrcError: return QStringLiteral("CRC错误");
    case Outcome::Exception: return QStringLiteral("异常应答");
    case Outcome::OtherSender: return QStringLiteral("其他地址或功能码");
    case Outcome::Incomplete: return QStringLiteral("应答不完整");
    case Outcome::NoReply: return QStringLiteral("无应答");
    case Outcome::EchoMismatch: return QStringLiteral("回显不符");
    case Outcome::TransactionMismatch: return QStringLiteral("事务号不符");
    }
    return QString();
}

QString milliseconds(qint64 us)
{
    return QString::number(us / 1000.0, 'f', 3);
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Correct: return QStringLiteral("correct");
    case Outcome::ErrorReading: return QStringLiteral("error-reading");
    case Outcome::CrcError: return QStringLiteral("crc-error");
    case Outcome::Exception: return QStringLiteral("exception");
    case Outcome::OtherSender: return QStringLiteral("other-sender");
    case Outcome::Incomplete: return QStringLiteral("incomplete");
    case Outcome::NoReply: return QStringLiteral("no-reply");
    case Outcome::EchoMismatch: return QStringLiteral("echo-mismatch");
    case Outcome::TransactionMismatch: return QStringLiteral("transaction-mismatch");
    }
    return QString();
}

QString outcomeText(Outcome outcome, std::uint8_t exceptionCode)
{
    switch (outcome) {
    case Outcome::Correct: return words::say(u"correct", u"正确");
    case Outcome::ErrorReading: return words::say(u"error reading (65535): the sensor reports a fault",
                                                  u"错误读数 (65535)：传感器报告故障");
    case Outcome::CrcError: return words::say(u"CRC error", u"CRC错误");
    case Outcome::Exception: {
        if (words::chinese())
            return QStringLiteral("异常应答 ") + exchange::exceptionName(exceptionCode);
        static const char *const names[] = {"illegal function", "illegal data address", "illegal data value",
                                            "slave device failure"};
        const QString code = QStringLiteral("%1").arg(exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
        return exceptionCode >= 1 && exceptionCode <= 4
            ? QStringLiteral("exception %1 %2").arg(code, QLatin1String(names[exceptionCode - 1]))
            : QStringLiteral("exception %1").arg(code);
    }
    case Outcome::OtherSender: return words::say(u"reply from another address or with another function code",
                                                 u"其他地址或功能码");
    case Outcome::Incomplete: return words::say(u"incomplete reply", u"应答不完整");
    case Outcome::NoReply: return words::say(u"no reply", u"无应答");
    case Outcome::EchoMismatch: return words::say(u"the echo does not match the request", u"回显与请求不符");
    case Outcome::TransactionMismatch: return words::say(u"the reply's transaction id is not the request's",
                                                         u"应答的事务号与请求不符");
    }
    return QString();
}

Outcome outcomeOf(Exchange::Result result)
{
    switch (result) {
    case Exchange::Correct: return Outcome::Correct;
    case Exchange::CrcError: return Outcome::CrcError;
    case Exchange::Exception: return Outcome::Exception;
    case Exchange::OtherSender: return Outcome::OtherSender;
    case Exchange::Incomplete: return Outcome::Incomplete;
    case Exchange::NoReply: return Outcome::NoReply;
    case Exchange::TransactionMismatch: return Outcome::TransactionMismatch;
    }
    return Outcome::NoReply;
}

void decodeValues(Row &row, int start, double tempOffset, double humOffset)
{
    bool errorReading = false;
    for (int k = 0; k < row.registers.size(); ++k) {
        const int reg = start + k;
        if (reg > 1)
            break;
        const int v = row.registers.at(k); // at(): the list is shared with the exchange, and [] would copy it
        const double offset = reg == 0 ? tempOffset : humOffset;
        std::optional<double> &value = reg == 0 ? row.temperature : row.humidity;
        ValueText &text = reg == 0 ? row.temperatureText : row.humidityText;
        text.clear();
        if (v == 65535) {
            errorReading = true;
            continue;
        }
        if (offset == 0.0) {
            // Whole hundredths need no rounding: the text from the integer,
            // the value as the nearest double to it.
            const int hundredths = v <= 20000 ? v : v - 65536;
            char digits[16];
            char *end = digits + sizeof digits;
            char *p = end;
            for (int rest = std::abs(hundredths), place = 0; place < 3 || rest > 0; ++place, rest /= 10) {
                if (place == 2)
                    *--p = '.';
                *--p = static_cast<char>('0' + rest % 10);
            }
            if (hundredths < 0)
                *--p = '-';
            text.append(p, end - p);
            value = hundredths / 100.0;
            continue;
        }
        // To the hundredth the window shows, so that 25.62 + 1.5 is 27.12, not 27.119999999999997.
        const QByteArray shown = numbers::formatFixed2(*reply::registerValue(v, offset)).toLatin1();
        text.append(shown.constData(), shown.size());
        value = shown.toDouble();
    }
    if (errorReading && row.outcome == Outcome::Correct)
        row.outcome = Outcome::ErrorReading;
}

QString csvLine(const QStringList &fields)
{
    return QString::fromUtf8(csv::line(fields));
}

QString rowCsvHeader()
{
    return QStringLiteral("time,address,temperature,humidity,register1,register2,result,exception_code,diagnosis,"
                          "round_trip_ms,request,reply");
}

QString rowCsv(const Row &row)
{
    const Exchange &e = row.exchange;
    QStringList fields{isoTime(e.sentAtMs), row.address ? QString::number(*row.address) : QString(),
                       latin1(row.temperatureText), latin1(row.humidityText)};
    for (int k = 0; k < 2; ++k)
        fields << (k < row.registers.size() ? QString::number(row.registers[k]) : QString());
    fields << outcomeName(row.outcome)
           << (row.outcome == Outcome::Exception ? QString::number(e.exceptionCode) : QString())
           << outcomeText(row.outcome, e.exceptionCode)
           << (e.roundTripUs < 0 ? QString() : milliseconds(e.roundTripUs)) << modbus::hexText(e.request) << modbus::hexText(e.reply);
    return csvLine(fields);
}

QString rowJson(const Row &row)
{
    const Exchange &e = row.exchange;
    QJsonArray registers;
    for (int value : row.registers)
        registers.append(value);
    return json({
        {QStringLiteral("time"), isoTime(e.sentAtMs)},
        {QStringLiteral("address"), row.address ? QJsonValue(*row.address) : QJsonValue()},
        {QStringLiteral("temperature"), optionalNumber(row.temperature)},
        {QStringLiteral("humidity"), optionalNumber(row.humidity)},
        {QStringLiteral("registers"), registers},
        {QStringLiteral("result"), outcomeName(row.outcome)},
        {QStringLiteral("exception_code"),
         row.outcome == Outcome::Exception ? QJsonValue(e.exceptionCode) : QJsonValue()},
        {QStringLiteral("diagnosis"), outcomeText(row.outcome, e.exceptionCode)},
        {QStringLiteral("round_trip_ms"),
         e.roundTripUs < 0 ? QJsonValue() : QJsonValue(milliseconds(e.roundTripUs).toDouble())},
        {QStringLiteral("request"), modbus::hexText(e.request)},
        {QStringLiteral("reply"), modbus::hexText(e.reply)},
    });
}

TextLine rowText(const Row &row, bool withAddress)
{
    TextLine text;
    const auto add = [&text](QByteArrayView bytes) { text.append(bytes.data(), bytes.size()); };
    if (withAddress && row.address) {
        add(QByteArray::number(*row.address));
        add(": ");
    }
    const qsizetype start = text.size();
    if (row.temperature) {
        add(bytesOf(row.temperatureText));
        add(" \xC2\xB0" "C"); // " °C" in UTF-8
    }
    if (row.humidity) {
        if (row.temperature)
            add("  ");
        add(bytesOf(row.humidityText));
        add(" %");
    }
    if (!row.temperature && !row.humidity) {
        for (int value : row.registers) {
            if (text.size() > start)
                add("  ");
            add(QByteArray::number(value));
        }
    }
    if (text.size() == start)
        text.clear();
    return text;
}

QString verdictCsvHeader()
{
    return QStringLiteral("address,result,readings,asked,temperature_min,temperature_max,humidity_min,humidity_max,"
                          "reason");
}

QString verdictCsv(const Verdict &v)
{
    return csvLine({QString::number(v.address), v.pass ? QStringLiteral("pass") : QStringLiteral("fail"),
                    QString::number(v.readings), QString::number(v.asked), optionalText(v.temperatureMin),
                    optionalText(v.temperatureMax), optionalText(v.humidityMin), optionalText(v.humidityMax),
                    v.reason});
}

QString verdictJson(const Verdict &v)
{
    return json({
        {QStringLiteral("address"), v.address},
        {QStringLiteral("result"), v.pass ? QStringLiteral("pass") : QStringLiteral("fail")},
        {QStringLiteral("readings"), v.readings},
        {QStringLiteral("asked"), v.asked},
        {QStringLiteral("temperature_min"), optionalNumber(v.temperatureMin)},
        {QStringLiteral("temperature_max"), optionalNumber(v.temperatureMax)},
        {QStringLiteral("humidity_min"), optionalNumber(v.humidityMin)},
        {QStringLiteral("humidity_max"), optionalNumber(v.humidityMax)},
        {QStringLiteral("reason"), v.reason.isEmpty() ? QJsonValue() : QJsonValue(v.reason)},
    });
}

QString verdictText(const Verdict &v)
{
    QString text = words::say(u"sensor %1: ", u"传感器 %1：").arg(v.address)
        + (v.pass ? words::say(u"pass", u"合格") : words::say(u"fail", u"不合格"));
    QStringList ranges;
    if (v.temperatureMin)
        ranges << QStringLiteral("%1 .. %2 °C").arg(numbers::formatFixed2(*v.temperatureMin),
                                                   numbers::formatFixed2(*v.temperatureMax));
    if (v.humidityMin)
        ranges << QStringLiteral("%1 .. %2 %").arg(numbers::formatFixed2(*v.humidityMin),
                                                  numbers::formatFixed2(*v.humidityMax));
    if (!ranges.isEmpty())
        text += QStringLiteral("  ") + ranges.join(QStringLiteral("  "));
    if (!v.reason.isEmpty())
        text += QStringLiteral("  (") + v.reason + QLatin1Char(')');
    return text;
}

QStringList pollSummary(qint64 requests, const std::array<qint64, kOutcomeCount> &outcomes, qint64 overruns,
                        qint64 lateBytes, const QList<qint64> &roundTripsUs)
{
    const qint64 noReply = outcomes[static_cast<size_t>(Outcome::NoReply)];
    qint64 ended = 0;
    QStringList counts;
    for (int k = 0; k < kOutcomeCount; ++k) {
        ended += outcomes[static_cast<size_t>(k)];
        const auto outcome = static_cast<Outcome>(k);
        // Only a Modbus TCP gateway has transactions: told when it happened.
        if (outcome == Outcome::TransactionMismatch && outcomes[static_cast<size_t>(k)] == 0)
            continue;
        counts << QStringLiteral("%1 %2").arg(outcomeLabel(outcome)).arg(outcomes[static_cast<size_t>(k)]);
    }
    const QString first = words::say(u"%1 polls, %2 replies, %3 overruns, %4 late bytes",
                                     u"%1 次请求，%2 次应答，%3 次超期，%4 个迟到字节")
                              .arg(requests)
                              .arg(ended - noReply)
                              .arg(overruns)
                              .arg(lateBytes);
    const QString trips = roundTripsUs.isEmpty()
        ? words::say(u"round trip: no reply", u"往返时间：无应答")
        : words::say(u"round trip: median %1 ms, p99 %2 ms", u"往返时间：中位数 %1 ms，p99 %2 ms")
              .arg(milliseconds(exchange::quantile(roundTripsUs, 0.5)),
                   milliseconds(exchange::quantile(roundTripsUs, 0.99)));
    return {first, counts.join(words::chinese() ? QStringLiteral("，") : QStringLiteral(", ")), trips};
}

} // namespace cli
