// Fuzzes the reply handler of a real window over the scripted serial fake.
// Each input sets the request outstanding (CmdMode, ReplyLen), the texts of
// the start and offset boxes and the received bytes, raises one event, and
// compares what the window shows with a small model of the reply rules built
// here from the register layout and a CRC of its own, so that a fault of the
// handler or of the decoding shows up as a difference.
//
// Input layout:
//   byte 0       CmdMode (signed)
//   byte 1       ReplyLen (signed; the lengths that matter are small, and a
//                large one only repeats the last register)
//   byte 2       low nibble: 0 for a receive event, else another event kind;
//                bit 4: start from an EventCount just below its largest value
//                (bits 5 and 6 say how far below); bit 7: write the right CRC
//                over the reply, so that mutated values still get decoded
//   then         the texts of txtStartID, txtTAdj, txtHAdj (UTF-8), each
//                ended by a zero byte
//   the rest     the received bytes

#include "FakeComm.h"
#include "RecordingSink.h"

#include "state/Numbers.h"
#include "ui/FrmMain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

struct Bench
{
    QTemporaryDir dir;
    FakeComm comm;
    RecordingSink sink;
    FrmMain *window = nullptr;
};

Bench *bench = nullptr;

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz_reply: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

template <typename T>
T *control(const char *name)
{
    T *w = bench->window->findChild<T *>(QLatin1String(name));
    if (!w)
        fail("no control named", QLatin1String(name));
    return w;
}

// Reads one text ended by a zero byte (or by the end of the input).
QString takeText(const std::uint8_t *&data, size_t &size)
{
    const void *end = std::memchr(data, 0, size);
    const size_t len = end ? static_cast<size_t>(static_cast<const std::uint8_t *>(end) - data) : size;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                           static_cast<qsizetype>(len));
    const size_t used = end ? len + 1 : len;
    data += used;
    size -= used;
    return text;
}

std::int32_t countedUp(std::int32_t count)
{
    return count < std::numeric_limits<std::int32_t>::max() ? count + 1 : count;
}

// One space before each byte's two uppercase hex digits.
QString expectedReplyText(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        text += QLatin1Char(' ');
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0xF]);
    }
    return text;
}

struct Expected
{
    QString values[2];
    bool coloured[2] = {false, false};
    std::int32_t eventCount = 0;
};

// CRC-16/MODBUS, bit by bit.
std::uint16_t crcOf(const QByteArray &bytes, int count)
{
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= static_cast<std::uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// A measurement reply is decoded only when the first ReplyLen bytes end in
// the CRC of the bytes before them.
bool replyIntact(const QByteArray &data, int replyLen)
{
    if (replyLen < 3 || data.size() < replyLen)
        return false;
    const std::uint16_t crc = crcOf(data, replyLen - 2);
    return static_cast<std::uint8_t>(data[replyLen - 2]) == (crc & 0xFF)
        && static_cast<std::uint8_t>(data[replyLen - 1]) == crc >> 8;
}

// The measurement rules: the first register's box from the floor of the
// start, registers at bytes 3 + 2k high byte first, 65535 an error reading,
// 20001 and up negative; the box's offset is added to every other reading.
void modelMeasurement(const QByteArray &data, int replyLen, const QString &start,
                      const QString &tAdj, const QString &hAdj, Expected &e)
{
    long double box = 0; // wide enough that no start overflows it
    if (const std::optional<double> s = numbers::readNumber(start)) {
        const long double floored = std::floor(static_cast<long double>(*s));
        if (floored != 0) {
            box = (floored - 1) * 2;
            if (box > 1)
                box = 0;
        }
    }
    const std::optional<double> offsets[2] = {numbers::readNumber(tAdj), numbers::readNumber(hAdj)};
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    for (int p = 3; p <= replyLen - 3; p += 2, box += 1) {
        if (p < data.size())
            high = static_cast<std::uint8_t>(data[p]);
        if (p + 1 < data.size())
            low = static_cast<std::uint8_t>(data[p + 1]);
        const int v = high * 256 + low;
        if (v == 65535)
            e.eventCount = countedUp(e.eventCount);
        if (box != 0 && box != 1)
            continue;
        const int i = box == 0 ? 0 : 1;
        e.coloured[i] = true;
        if (v == 65535)
            e.values[i] = QStringLiteral("0");
        else if (offsets[i])
            e.values[i] = numbers::formatFixed2(*offsets[i] + (v > 20000 ? v - 65536 : v) / 100.0);
    }
}

void checkEqual(const char *what, const QString &got, const QString &expected)
{
    if (got != expected)
        fail(what, QStringLiteral("got \"%1\", expected \"%2\"").arg(got, expected));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_reply";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    bench = new Bench;
    QFile file(bench->dir.filePath(QStringLiteral("comm.set")));
    if (file.open(QIODevice::WriteOnly))
        file.write("1,9600\r\n");
    file.close();
    bench->window = new FrmMain(&bench->comm, &bench->sink, bench->dir.path());
    bench->window->Form_Load();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    FrmMain &w = *bench->window;
    const auto mode = static_cast<std::int8_t>(data[0]);
    const auto replyLen = static_cast<std::int8_t>(data[1]);
    const std::uint8_t flags = data[2];
    data += 3;
    size -= 3;

    static const int otherEvents[] = {CommControl::EvNone,     CommControl::EvBreak,
                                      CommControl::EvFrame,    CommControl::EvOverrun,
                                      CommControl::EvRxParity, CommControl::EvDeviceLost,
                                      CommControl::EvOtherError, 3, -1};
    const int nibble = flags & 0xF;
    const int event = nibble == 0 ? int(CommControl::EvReceive)
                                  : otherEvents[(nibble - 1) % std::size(otherEvents)];
    if (flags & 0x10)
        w.EventCount = std::numeric_limits<std::int32_t>::max() - ((flags >> 5) & 3);

    QLineEdit *start = control<QLineEdit>("txtStartID");
    QLineEdit *tAdj = control<QLineEdit>("txtTAdj");
    QLineEdit *hAdj = control<QLineEdit>("txtHAdj");
    start->setText(takeText(data, size));
    tAdj->setText(takeText(data, size));
    hAdj->setText(takeText(data, size));
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if ((flags & 0x80) && replyLen >= 3 && bytes.size() >= replyLen) {
        const std::uint16_t crc = crcOf(bytes, replyLen - 2);
        bytes[replyLen - 2] = static_cast<char>(crc & 0xFF);
        bytes[replyLen - 1] = static_cast<char>(crc >> 8);
    }

    w.CmdMode = mode;
    w.ReplyLen = replyLen;

    QLineEdit *values[2] = {control<QLineEdit>("txtValue_0"), control<QLineEdit>("txtValue_1")};
    QLineEdit *setId = control<QLineEdit>("txtSetID_0");
    QLineEdit *station = control<QLineEdit>("txtStationID");
    QPlainTextEdit *state = control<QPlainTextEdit>("txtState");
    QLabel *counter = control<QLabel>("lblErrCounter");
    // Mark the value boxes white so that the colouring of a written box shows.
    for (QLineEdit *box : values) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, Qt::white);
        box->setPalette(palette);
    }

    Expected e;
    e.values[0] = values[0]->text();
    e.values[1] = values[1]->text();
    e.eventCount = countedUp(w.EventCount);
    const QString setIdBefore = setId->text();
    const QString stationBefore = station->text();
    const QString stateBefore = state->toPlainText();
    const FrmMain::Light lightBefore = w.light();
    const bool received = event == CommControl::EvReceive && !bytes.isEmpty();
    // A damaged measurement reply is shown and counted once more, nothing else.
    const bool damaged = received && mode == 1 && !replyIntact(bytes, replyLen);
    if (damaged)
        e.eventCount = countedUp(e.eventCount);
    else if (received && mode == 1)
        modelMeasurement(bytes, replyLen, start->text(), tAdj->text(), hAdj->text(), e);

    bench->sink.clear();
    bench->comm.log.clear(); // the fake records every operation; keep memory flat
    bench->comm.buffer = bytes;
    bench->comm.raise(event);

    if (w.CmdMode != mode || w.ReplyLen != replyLen)
        fail("the handler changed the request outstanding");
    if (w.EventCount != e.eventCount)
        fail("EventCount", QStringLiteral("%1, expected %2").arg(w.EventCount).arg(e.eventCount));
    checkEqual("lblErrCounter", counter->text(), QString::number(e.eventCount));
    checkEqual("txtValue(0)", values[0]->text(), e.values[0]);
    checkEqual("txtValue(1)", values[1]->text(), e.values[1]);
    for (int i = 0; i < 2; ++i) {
        const bool black = values[i]->palette().color(QPalette::Text) == QColor(Qt::black);
        if (black != e.coloured[i])
            fail(black ? "a box not written was coloured" : "a written box was not coloured black");
    }
    if (received && mode == 5) {
        const QString address = QString::number(static_cast<std::uint8_t>(bytes[0]));
        checkEqual("txtSetID(0)", setId->text(), address);
        checkEqual("txtStationID", station->text(), address);
    } else {
        checkEqual("txtSetID(0)", setId->text(), setIdBefore);
        checkEqual("txtStationID", station->text(), stationBefore);
    }
    if (received) {
        checkEqual("txtState", state->toPlainText(), expectedReplyText(bytes));
        if (damaged ? w.light() != lightBefore : w.light() != FrmMain::Light::Green)
            fail(damaged ? "a damaged reply changed the light" : "the light did not turn green on a reply");
    } else if (event != CommControl::EvReceive) {
        checkEqual("txtState", state->toPlainText(), stateBefore);
        if (w.light() != lightBefore)
            fail("an event other than receive changed the light");
    }
    if (event == CommControl::EvReceive && !bench->comm.buffer.isEmpty())
        fail("the receive buffer was not emptied");
    if (!bench->sink.messages.isEmpty())
        fail("the reply handler showed a message", bench->sink.messages.first().text);
    return 0;
}
