#pragma once

#include "core/Csv.h"
#include "core/Exchange.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <cstdint>
#include <optional>

// What the command line reports of each exchange, and how it writes it.
namespace cli {

// The result of one exchange as the command line judges it: the master's
// eight, and two of its own on a whole, correct reply.
enum class Outcome {
    Correct,
    ErrorReading, // a register read 65535, the sensor's error reading
    CrcError,
    Exception,
    OtherSender,
    Incomplete,
    NoReply,
    EchoMismatch, // a register write echoed another register or value
    TwoAnswers,   // the line carried two answers to the request: no values
    TransactionMismatch, // a Modbus TCP reply to another transaction
};
constexpr int kOutcomeCount = 10;

// "correct", "error-reading", "crc-error", "exception", "other-sender",
// "incomplete", "no-reply", "echo-mismatch", "two-answers",
// "transaction-mismatch": the field of CSV and JSON.
QString outcomeName(Outcome outcome);
// The diagnosis in the locale's words (the window's under Chinese), with the
// exception code and its name.
QString outcomeText(Outcome outcome, std::uint8_t exceptionCode = 0);
Outcome outcomeOf(Exchange::Result result);

// A line of text as written, in UTF-8: held in place, as a row is made for
// every reply of a poll.
constexpr qsizetype kTextLineRoom = 64; // a line held in place, without the heap
using TextLine = QVarLengthArray<char, kTextLineRoom>;

// The chars held, as bytes to write or convert.
template <qsizetype N>
QByteArrayView bytesOf(const QVarLengthArray<char, N> &chars)
{
    return QByteArrayView(chars.constData(), chars.size());
}

// One exchange as reported: a line of text, CSV or JSON.
struct Row
{
    Row() = default;
    explicit Row(const Exchange &e) : exchange(e) {}

    Exchange exchange;
    std::optional<int> address; // the sensor it concerns: asked, or the one that answered
    // Register 0 (the temperature) and 1 (the humidity) with their offsets,
    // in hundredths as shown (numbers::writeHundredths writes "25.62"); the
    // registers themselves are the exchange's.
    std::optional<qint64> temperature;
    std::optional<qint64> humidity;
    Outcome outcome = Outcome::NoReply;
    // set-address and calibrate: the request's part ("probe", "before",
    // "write", "after", "address"), and a calibration write's value as sent.
    QString step;
    QString sent;
};

// The values of a measurement reply: register `start + k` is the exchange's
// registers[k];
// register 0 is the temperature, 1 the humidity, in hundredths (20001 to
// 65534 negative). 65535 is an error reading: no value, and the outcome
// becomes ErrorReading.
void decodeValues(Row &row, int start, double tempOffset, double humOffset);


// One CSV line, without its line end, as the core's csv::line writes it.
QString csvLine(const QStringList &fields);

QString rowCsvHeader();
// The row's CSV line, without its line end, in UTF-8.
csv::LineWriter rowCsv(const Row &row);
QString rowJson(const Row &row);
// "25.62 °C  45.50 %" (the values the row has); prefixed "1: " when
// withAddress. Empty for a row without values.
TextLine rowText(const Row &row, bool withAddress);

// What `check` compares with: the references and the tolerance, in
// hundredths as shown.
struct CheckReference
{
    std::optional<qint64> temperature;
    std::optional<qint64> humidity;
    qint64 tolerance = 0;
};

// The verdict of `check` on one sensor, or (address 0, with `code`
// "port-failure") the port's failure that ended the check.
struct Verdict
{
    enum Result { Pass, Fail, Absent, PortFailure };
    int address = 0;
    Result result = Fail;
    qint64 timeMs = 0; // its last reading, else when the verdict was made
    int readings = 0;  // correct readings taken
    int asked = 0;
    std::optional<qint64> temperatureMin, temperatureMax, humidityMin, humidityMax; // hundredths
    QString code;   // why it did not pass, the same in every locale: see reasonCode(); empty for a pass
    QString reason; // the same in the locale's words
};

// How many sensors passed, failed and never answered: the last record.
struct CheckTotals
{
    int passed = 0;
    int failed = 0;
    int absent = 0;
};

QString verdictCsvHeader();
QString verdictCsv(const Verdict &verdict, const CheckReference &reference);
QString verdictJson(const Verdict &verdict, const CheckReference &reference);
QString verdictText(const Verdict &verdict, const CheckReference &reference);
QString totalsCsv(const CheckTotals &totals, qint64 timeMs);
QString totalsJson(const CheckTotals &totals, qint64 timeMs);
QString totalsText(const CheckTotals &totals);

// The end of a poll, on stderr: the requests, the replies, each outcome's
// count, the overruns, the late bytes and the round trips.
QStringList pollSummary(qint64 requests, const std::array<qint64, kOutcomeCount> &outcomes, qint64 overruns,
                        qint64 lateBytes, const QList<qint64> &roundTripsUs);

} // namespace cli
