/*
 * Turns exchanges, check verdicts, totals and poll counts into text, CSV and JSON. For an
 * exchange, the outcome is set first, as by outcomeOf(); decodeValues() then fills the readings
 * and may turn Correct into ErrorReading; the row writers only read the finished Row. Readings
 * stay integer hundredths until they are written, so the three formats show the same value. In
 * rows and verdicts a missing value is an empty CSV field and a JSON null. The CSV headers and the
 * functions that fill their columns are kept in step by hand.
 */
#include "cli/Rows.h"

#include "cli/Words.h"
#include "core/Decode.h"
#include "core/Frame.h"
#include "core/Csv.h"
#include "core/Numbers.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cstring>


namespace cli {

namespace {

// UTC with milliseconds: 0 gives 1970-01-01T00:00:00.000Z. addIsoTime() builds the same form by
// hand, so a change here needs one there.
QString isoTime(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

// An integer in decimal into `out` (room for 20 chars); returns its length.
qsizetype writeInteger(qint64 value, char *out)
{
    // The lowest qint64 is a sign and 19 digits, exactly 20 chars, so the conversion always fits.
    // No terminating null is written; callers go by the length.
    return std::to_chars(out, out + 20, value).ptr - out;
}

// The time as isoTime() writes it: put together here for the years 1970 to
// 9999, as a row is made for every reply of a poll; by QDateTime for any other.
void addIsoTime(csv::LineWriter &line, qint64 msSinceEpoch)
{
    constexpr qint64 kDayMs = 86'400'000;
    constexpr qint64 kYear10000 = 253'402'300'800'000; // 10000-01-01T00:00:00Z
    // Division and remainder round toward zero, so a negative time would give the wrong day and
    // negative digits; from the year 10000 on, the year no longer fits its four places.
    if (msSinceEpoch < 0 || msSinceEpoch >= kYear10000) {
        line.add(isoTime(msSinceEpoch));
        return;
    }
    // Shifts days since 1970 to the Julian day QDate counts in: 86'400'000 ms is day 1, Julian day
    // 2'440'589, 1970-01-02.
    constexpr qint64 kJulianDayOf1970 = 2'440'588;
    int year = 0;
    int month = 0;
    int day = 0;
    QDate::fromJulianDay(msSinceEpoch / kDayMs + kJulianDayOf1970).getDate(&year, &month, &day);
    const qint64 msOfDay = msSinceEpoch % kDayMs;

    // Exactly the 24 chars of the form, without a terminating null; the view below takes its
    // length from the array.
    char text[24];
    const auto put = [&text](int at, qint64 value, int width) {
        // Fills from the last digit back, so short numbers get leading zeros: put(20, 7, 3) writes
        // "007". Digits beyond the width would be dropped.
        for (int k = width - 1; k >= 0; --k, value /= 10)
            text[at + k] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = 'T';
    // For example 45'296'789 ms into the day: 12 hours, 754 minutes % 60 = 34, 45'296 seconds % 60
    // = 56 and 789 ms, written 12:34:56.789.
    put(11, msOfDay / 3'600'000, 2);
    text[13] = ':';
    put(14, msOfDay / 60'000 % 60, 2);
    text[16] = ':';
    put(17, msOfDay / 1000 % 60, 2);
    text[19] = '.';
    put(20, msOfDay % 1000, 3);
    text[23] = 'Z';
    line.add(QByteArrayView(text, sizeof text));
}

// Hundredths as shown, "25.62", and as a JSON number, 25.62.
QString shown(qint64 hundredths)
{
    return numbers::formatFixed2(static_cast<double>(hundredths) / 100.0);
}

QString optionalText(const std::optional<qint64> &hundredths)
{
    return hundredths ? shown(*hundredths) : QString();
}

// A default QJsonValue is null, so a missing value keeps its key in the object.
QJsonValue optionalNumber(const std::optional<qint64> &hundredths)
{
    return hundredths ? QJsonValue(static_cast<double>(*hundredths) / 100.0) : QJsonValue();
}

// Absent shares the word "fail" with Fail; the totals are where the two are counted apart.
QString resultName(Verdict::Result result)
{
    switch (result) {
    case Verdict::Pass: return QStringLiteral("pass");
    case Verdict::Fail:
    case Verdict::Absent: return QStringLiteral("fail");
    case Verdict::PortFailure: return QStringLiteral("port-failure");
    }
    // Reached only by a value outside the enum. With no default label, a compiler can warn when a
    // new enumerator has no case.
    return QString();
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
    case Outcome::TwoAnswers: return QStringLiteral("两个应答");
    case Outcome::TransactionMismatch: return QStringLiteral("事务号不符");
    }
    return QString();
}

QString milliseconds(qint64 us)
{
    // Three decimals of a millisecond are whole microseconds, so nothing is lost: 12345 gives
    // "12.345".
    return QString::number(us / 1000.0, 'f', 3);
}

QString json(const QJsonObject &object)
{
    // Compact output has no line breaks, which keeps one record to one line. QJsonObject sorts its
    // keys, so the order in which callers list them does not show in the output.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The words are the same in every locale, as programs read them; outcomeText() has the wording for
// people.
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
    case Outcome::TwoAnswers: return QStringLiteral("two-answers");
    case Outcome::TransactionMismatch: return QStringLiteral("transaction-mismatch");
    }
    return QString();
}

// exceptionCode matters only for Outcome::Exception; the other cases ignore it, so callers may
// pass it along unconditionally.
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
        // Two upper-case hex digits: 2 becomes "02" and 11 becomes "0B".
        const QString code = QStringLiteral("%1").arg(exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
        // The range test comes before the lookup because the table holds codes 1 to 4 at indexes 0
        // to 3. Code 2 gives "exception 02 illegal data address"; code 11 gives just "exception
        // 0B".
        return exceptionCode >= 1 && exceptionCode <= 4
            ? QStringLiteral("exception %1 %2").arg(code, QLatin1String(names[exceptionCode - 1]))
            : QStringLiteral("exception %1").arg(code);
    }
    case Outcome::OtherSender: return words::say(u"reply from another address or with another function code",
                                                 u"其他地址或功能码");
    case Outcome::Incomplete: return words::say(u"incomplete reply", u"应答不完整");
    case Outcome::NoReply: return words::say(u"no reply", u"无应答");
    case Outcome::EchoMismatch: return words::say(u"the echo does not match the request", u"回显与请求不符");
    case Outcome::TwoAnswers: return words::say(u"two answers to one request: no reading",
                                                u"一次请求收到两个应答：不作读数");
    case Outcome::TransactionMismatch: return words::say(u"the reply's transaction id is not the request's",
                                                         u"应答的事务号与请求不符");
    }
    return QString();
}

// ErrorReading and EchoMismatch have no counterpart in Exchange::Result, so they never come from
// here: they depend on what a correct reply contains, and decodeValues() sets the first.
Outcome outcomeOf(Exchange::Result result)
{
    switch (result) {
    case Exchange::Correct: return Outcome::Correct;
    case Exchange::CrcError: return Outcome::CrcError;
    case Exchange::Exception: return Outcome::Exception;
    case Exchange::OtherSender: return Outcome::OtherSender;
    case Exchange::Incomplete: return Outcome::Incomplete;
    case Exchange::NoReply: return Outcome::NoReply;
    case Exchange::TwoAnswers: return Outcome::TwoAnswers;
    case Exchange::TransactionMismatch: return Outcome::TransactionMismatch;
    }
    // A value outside the enum counts as no reply, the same outcome a new Row starts with.
    return Outcome::NoReply;
}

// start must not be negative: below, any register that is not 0 and not above 1 is taken as
// humidity. An empty register list changes nothing.
void decodeValues(Row &row, int start, double tempOffset, double humOffset)
{
    const QList<int> &registers = row.exchange.registers;
    bool errorReading = false;
    for (int k = 0; k < registers.size(); ++k) {
        const int reg = start + k;
        // Register numbers only rise in this loop, so the first one past humidity ends it. With
        // start 1 and two registers, the first is the humidity and the second is left undecoded.
        if (reg > 1)
            break;
        const int v = registers.at(k);
        // Only this value stays empty and the loop goes on: registers 65535 and 4500 from start 0
        // still give a humidity of 45.00, with the outcome ErrorReading. The test also has to
        // precede the conversion below, which dereferences an optional.
        if (v == 65535) {
            errorReading = true;
            continue;
        }
        // Whole hundredths without an offset; with one, to the hundredth the
        // window shows, so that 25.62 + 1.5 is 27.12, not 27.119999999999997.
        const double offset = reg == 0 ? tempOffset : humOffset;
        (reg == 0 ? row.temperature : row.humidity) =
            offset == 0.0 ? reply::registerHundredths(v) : numbers::hundredths(*reply::registerValue(v, offset));
    }
    // Only Correct is replaced, so a failure already noted keeps its name. This is why row.outcome
    // must be set before the call: setting it afterwards would erase the error reading.
    if (errorReading && row.outcome == Outcome::Correct)
        row.outcome = Outcome::ErrorReading;
}

QString csvLine(const QStringList &fields)
{
    return QString::fromUtf8(csv::line(fields));
}

// Fourteen columns, in the order rowCsv() adds them. register1 and register2 are the first two
// registers of the reply, whatever register the request started at.
QString rowCsvHeader()
{
    return QStringLiteral("time,address,temperature,humidity,register1,register2,result,exception_code,diagnosis,"
                          "round_trip_ms,request,reply,step,sent");
}

// Each branch adds exactly one field, an empty one where there is no value; skipping one would
// shift every later column under the wrong heading.
csv::LineWriter rowCsv(const Row &row)
{
    const Exchange &e = row.exchange;
    csv::LineWriter line;
    char number[numbers::kHundredthsChars]; // an integer's digits or a value's, as shown
    const auto addNumber = [&line, &number](qint64 value) {
        line.add(QByteArrayView(number, writeInteger(value, number)));
    };
    addIsoTime(line, e.sentAtMs);
    if (row.address)
        addNumber(*row.address);
    else
        line.add(QByteArrayView());
    for (const std::optional<qint64> *value : {&row.temperature, &row.humidity}) {
        if (*value)
            line.add(QByteArrayView(number, numbers::writeHundredths(**value, number)));
        else
            line.add(QByteArrayView());
    }
    // Always two fields: a reply with one register leaves the second empty, and registers after
    // the second appear only in rowJson() and in the reply's hex text.
    for (int k = 0; k < 2; ++k) {
        if (k < e.registers.size())
            addNumber(e.registers[k]);
        else
            line.add(QByteArrayView());
    }
    // The fixed word, the exception code and the diagnosis come from the same outcome, so they
    // cannot disagree. The code is left empty for other outcomes rather than written as 0.
    line.add(outcomeName(row.outcome));
    if (row.outcome == Outcome::Exception)
        addNumber(e.exceptionCode);
    else
        line.add(QByteArrayView());
    line.add(outcomeText(row.outcome, e.exceptionCode));
    // Negative means no round trip was measured; zero is a value and is written 0.000.
    if (e.roundTripUs < 0) {
        line.add(QByteArrayView());
    } else {
        // Milliseconds with three decimals: the microseconds themselves.
        const qsizetype whole = writeInteger(e.roundTripUs / 1000, number);
        // For 12045 us the whole part is "12" and the fraction 45, whose digits 0, 4 and 5 give
        // "12.045". Working in integers avoids rounding and keeps the leading zero.
        const auto fraction = static_cast<int>(e.roundTripUs % 1000);
        number[whole] = '.';
        number[whole + 1] = static_cast<char>('0' + fraction / 100);
        number[whole + 2] = static_cast<char>('0' + fraction / 10 % 10);
        number[whole + 3] = static_cast<char>('0' + fraction % 10);
        line.add(QByteArrayView(number, whole + 4));
    }
    for (const QByteArray *frame : {&e.request, &e.reply}) {
        // Three chars for each byte of the frame; frames of up to 32 bytes stay in the array's own
        // 96. The view uses the length returned, not the room reserved.
        QVarLengthArray<char, 96> hex(frame->size() * 3);
        line.add(QByteArrayView(hex.data(), modbus::writeHexText(*frame, hex.data())));
    }
    line.add(row.step);
    line.add(row.sent);
    return line;
}

// Unlike the CSV row, this lists every register of the reply. The other keys are present in every
// row, null where there is no value, so a reader need not test for them.
QString rowJson(const Row &row)
{
    const Exchange &e = row.exchange;
    QJsonArray registers;
    for (int value : e.registers)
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
        {QStringLiteral("step"), row.step.isEmpty() ? QJsonValue() : QJsonValue(row.step)},
        {QStringLiteral("sent"), row.sent.isEmpty() ? QJsonValue() : QJsonValue(row.sent)},
    });
}

TextLine rowText(const Row &row, bool withAddress)
{
    TextLine text;
    // Readings are shown with their units. A row with neither reading falls through to its raw
    // registers, so a reply of two error readings prints "65535  65535".
    if (row.temperature || row.humidity) {
        // A reading's line fits the array's own room ("247: " and two values
        // of kHundredthsChars at most): written in place, as for every reply
        // of a poll.
        static_assert(5 + 2 * numbers::kHundredthsChars + 4 + 2 + 2 <= kTextLineRoom);
        // Sized to the full room before writing, so the array stays in place and `out` stays
        // valid; the resize at the end cuts it to what was written.
        text.resize(kTextLineRoom);
        char *out = text.data();
        const auto put = [&out](QByteArrayView bytes) {
            std::memcpy(out, bytes.data(), static_cast<size_t>(bytes.size()));
            out += bytes.size();
        };
        if (withAddress && row.address) {
            out += writeInteger(*row.address, out);
            put(": ");
        }
        if (row.temperature) {
            out += numbers::writeHundredths(*row.temperature, out);
            // The literal is split because a hex escape takes every hex digit that follows:
            // unsplit, the C would become part of the escape.
            put(" \xC2\xB0" "C"); // " °C" in UTF-8
        }
        if (row.humidity) {
            // The gap belongs between two values, so a row with humidity alone starts without it.
            if (row.temperature)
                put("  ");
            out += numbers::writeHundredths(*row.humidity, out);
            put(" %");
        }
        text.resize(out - text.data());
        return text;
    }
    const auto add = [&text](QByteArrayView bytes) { text.append(bytes.data(), bytes.size()); };
    if (withAddress && row.address) {
        add(QByteArray::number(*row.address));
        add(": ");
    }
    // Marks where the values begin, after any address prefix: it tells the first value from later
    // ones and shows at the end whether there were any.
    const qsizetype start = text.size();
    for (int value : row.exchange.registers) {
        if (text.size() > start)
            add("  ");
        add(QByteArray::number(value));
    }
    // Without registers the prefix goes too, so the line is empty instead of a bare "1: ".
    if (text.size() == start)
        text.clear();
    return text;
}

// Verdicts and totals share these 17 columns: verdictCsv() leaves the last three empty, and
// totalsCsv() fills those with the result and the time. A new column must be added to both.
QString verdictCsvHeader()
{
    return QStringLiteral("address,result,readings,asked,temperature_min,temperature_max,humidity_min,humidity_max,"
                          "reason,time,temperature_reference,humidity_reference,tolerance,reason_code,"
                          "passed,failed,absent");
}

QString verdictCsv(const Verdict &v, const CheckReference &r)
{
    // A port failure concerns no sensor, so address, readings and asked stay empty instead of
    // showing zeros that look like data.
    const bool sensor = v.result != Verdict::PortFailure;
    return csvLine({sensor ? QString::number(v.address) : QString(), resultName(v.result),
                    sensor ? QString::number(v.readings) : QString(), sensor ? QString::number(v.asked) : QString(),
                    optionalText(v.temperatureMin), optionalText(v.temperatureMax), optionalText(v.humidityMin),
                    optionalText(v.humidityMax), v.reason, isoTime(v.timeMs), optionalText(r.temperature),
                    optionalText(r.humidity), shown(r.tolerance), v.code, QString(), QString(), QString()});
}

QString verdictJson(const Verdict &v, const CheckReference &r)
{
    const bool sensor = v.result != Verdict::PortFailure;
    return json({
        {QStringLiteral("address"), sensor ? QJsonValue(v.address) : QJsonValue()},
        {QStringLiteral("result"), resultName(v.result)},
        {QStringLiteral("readings"), sensor ? QJsonValue(v.readings) : QJsonValue()},
        {QStringLiteral("asked"), sensor ? QJsonValue(v.asked) : QJsonValue()},
        {QStringLiteral("temperature_min"), optionalNumber(v.temperatureMin)},
        {QStringLiteral("temperature_max"), optionalNumber(v.temperatureMax)},
        {QStringLiteral("humidity_min"), optionalNumber(v.humidityMin)},
        {QStringLiteral("humidity_max"), optionalNumber(v.humidityMax)},
        {QStringLiteral("reason"), v.reason.isEmpty() ? QJsonValue() : QJsonValue(v.reason)},
        {QStringLiteral("time"), isoTime(v.timeMs)},
        {QStringLiteral("temperature_reference"), optionalNumber(r.temperature)},
        {QStringLiteral("humidity_reference"), optionalNumber(r.humidity)},
        {QStringLiteral("tolerance"), optionalNumber(r.tolerance)},
        {QStringLiteral("reason_code"), v.code.isEmpty() ? QJsonValue() : QJsonValue(v.code)},
    });
}

// Without references, a line reads "sensor 3: pass  25.10 .. 25.40 °C", then the time,
// "tolerance=0.50" and "reason_code=none". Any result but Pass reads as a fail.
QString verdictText(const Verdict &v, const CheckReference &r)
{
    QString text = words::say(u"sensor %1: ", u"传感器 %1：").arg(v.address)
        + (v.result == Verdict::Pass ? words::say(u"pass", u"合格") : words::say(u"fail", u"不合格"));
    QStringList ranges;
    // The maximum is dereferenced on the minimum's word alone, so whoever fills a Verdict must set
    // both or neither; the same holds for humidity.
    if (v.temperatureMin)
        ranges << QStringLiteral("%1 .. %2 °C").arg(shown(*v.temperatureMin), shown(*v.temperatureMax));
    if (v.humidityMin)
        ranges << QStringLiteral("%1 .. %2 %").arg(shown(*v.humidityMin), shown(*v.humidityMax));
    if (!ranges.isEmpty())
        text += QStringLiteral("  ") + ranges.join(QStringLiteral("  "));
    if (!v.reason.isEmpty())
        text += QStringLiteral("  (") + v.reason + QLatin1Char(')');
    // The record's fields by their CSV names, the same in every locale.
    text += QStringLiteral("  time=") + isoTime(v.timeMs);
    if (r.temperature)
        text += QStringLiteral(" temperature_reference=") + shown(*r.temperature);
    if (r.humidity)
        text += QStringLiteral(" humidity_reference=") + shown(*r.humidity);
    // A pass has an empty code; "none" keeps the key from standing without a value.
    text += QStringLiteral(" tolerance=") + shown(r.tolerance) + QStringLiteral(" reason_code=")
        + (v.code.isEmpty() ? QStringLiteral("none") : v.code);
    return text;
}

QString totalsCsv(const CheckTotals &t, qint64 timeMs)
{
    // Fills the verdict columns: the empty address and "totals", seven blanks from readings to
    // reason, the time, four blanks from temperature_reference to reason_code, then the three
    // counts, 17 in all.
    QStringList fields{QString(), QStringLiteral("totals")};
    for (int k = 0; k < 7; ++k)
        fields << QString();
    fields << isoTime(timeMs);
    for (int k = 0; k < 4; ++k)
        fields << QString();
    return csvLine(fields << QString::number(t.passed) << QString::number(t.failed) << QString::number(t.absent));
}

// The result "totals" sets this record apart from the verdicts. It carries only its own keys,
// where the CSV line has to pad the unused columns.
QString totalsJson(const CheckTotals &t, qint64 timeMs)
{
    return json({
        {QStringLiteral("address"), QJsonValue()},
        {QStringLiteral("time"), isoTime(timeMs)},
        {QStringLiteral("result"), QStringLiteral("totals")},
        {QStringLiteral("passed"), t.passed},
        {QStringLiteral("failed"), t.failed},
        {QStringLiteral("absent"), t.absent},
    });
}

QString totalsText(const CheckTotals &t)
{
    return words::say(u"totals: %1 passed, %2 failed, %3 absent", u"合计：%1 个合格，%2 个不合格，%3 个无应答")
        .arg(t.passed)
        .arg(t.failed)
        .arg(t.absent);
}

QStringList pollSummary(qint64 requests, const std::array<qint64, kOutcomeCount> &outcomes, qint64 overruns,
                        qint64 lateBytes, const QList<qint64> &roundTripsUs)
{
    const qint64 noReply = outcomes[static_cast<size_t>(Outcome::NoReply)];
    qint64 ended = 0;
    QStringList counts;
    // Relies on the enumerators running from 0 to kOutcomeCount - 1; a new Outcome must raise that
    // constant or it is left out of both the sum and the list.
    for (int k = 0; k < kOutcomeCount; ++k) {
        ended += outcomes[static_cast<size_t>(k)];
        const auto outcome = static_cast<Outcome>(k);
        // Only a Modbus TCP gateway has transactions: told when it happened.
        if (outcome == Outcome::TransactionMismatch && outcomes[static_cast<size_t>(k)] == 0)
            continue;
        counts << QStringLiteral("%1 %2").arg(outcomeLabel(outcome)).arg(outcomes[static_cast<size_t>(k)]);
    }
    // Replies are all ended exchanges but those without a reply: 95 correct, 2 CRC errors and 3
    // without a reply end 100 and count 97 replies. Damaged replies count too.
    const QString first = words::say(u"%1 polls, %2 replies, %3 overruns, %4 late bytes",
                                     u"%1 次请求，%2 次应答，%3 次超期，%4 个迟到字节")
                              .arg(requests)
                              .arg(ended - noReply)
                              .arg(overruns)
                              .arg(lateBytes);
    // An empty list has no median, so it is told in words before any quantile is taken.
    const QString trips = roundTripsUs.isEmpty()
        ? words::say(u"round trip: no reply", u"往返时间：无应答")
        : words::say(u"round trip: median %1 ms, p99 %2 ms", u"往返时间：中位数 %1 ms，p99 %2 ms")
              .arg(milliseconds(exchange::quantile(roundTripsUs, 0.5)),
                   milliseconds(exchange::quantile(roundTripsUs, 0.99)));
    return {first, counts.join(words::chinese() ? QStringLiteral("，") : QStringLiteral(", ")), trips};
}

} // namespace cli
