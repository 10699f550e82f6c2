// Fuzzes the window model's reply handling over the scripted line. Each input
// sends one request (a measurement of one or two registers, or a device
// request), types the texts of the start register and the offsets while the
// reply is awaited, and lets any bytes arrive in chunks, perhaps with the line
// lost on the way. What the window's model then shows is compared with a small
// model of the reply rules built here, from the register layout and a CRC of
// its own: a reply is taken once the buffer holds the awaited length or a
// whole exception reply, a reply with a wrong CRC or an exception is counted
// and changes nothing else, and so on. A whole reply to the request then
// arrives byte by byte and is compared the same way, so that the reply
// awaited is seen to be the request's still, whatever came before.
//
// Input layout:
//   byte 0   bits 0-1: the request: 0 one register, 1 two registers, 2 the
//            address read, 3 the temperature calibration write;
//            bit 2: the event loop runs only after the last chunk, so chunks
//            arrive together; bit 3: the line is lost after the chunk given by
//            bits 4-6 (0: before any) arrives and before it is delivered, and
//            no more bytes come; bit 7: write the right CRC over the first
//            reply, so that mutated values still get decoded
//   byte 1   chunk size (0: all bytes in one arrival)
//   then     the texts of the start register, the temperature offset and the
//            humidity offset (UTF-8), each ended by a zero byte
//   the rest the received bytes

#include "ModelFixture.h"

#include "core/Numbers.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

ModelFixture *bench = nullptr;
const char *stage = ""; // which arrivals of an input are being compared

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz_reply: %s %s %s\n", stage, what, detail.toUtf8().constData());
    std::abort();
}

void checkEqual(const char *what, const QString &got, const QString &expected)
{
    if (got != expected)
        fail(what, QStringLiteral("got \"%1\", expected \"%2\"").arg(got, expected));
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

QByteArray withCrc(QByteArray head)
{
    const std::uint16_t crc = crcOf(head, static_cast<int>(head.size()));
    head += static_cast<char>(crc & 0xFF);
    head += static_cast<char>(crc >> 8);
    return head;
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

// A measurement reply is decoded only when the first `length` bytes end in
// the CRC of the bytes before them.
bool replyIntact(const QByteArray &data, int length)
{
    if (data.size() < length)
        return false;
    const std::uint16_t crc = crcOf(data, length - 2);
    return static_cast<std::uint8_t>(data[length - 2]) == (crc & 0xFF)
        && static_cast<std::uint8_t>(data[length - 1]) == crc >> 8;
}

// Five bytes: the request's function code + 0x80, an exception code and a
// correct CRC.
bool isExceptionReply(const QByteArray &request, const QByteArray &data)
{
    return data.size() == 5 && static_cast<std::uint8_t>(data[1]) == (static_cast<std::uint8_t>(request[1]) | 0x80)
        && replyIntact(data, 5);
}

struct Expected
{
    std::array<QString, 2> values;
    std::array<bool, 2> written = {false, false};
    std::int32_t eventCount = 0;
    QString reply;
    Light light = Light::Red;
    QString currentAddress;
    QString stationId;
};

// The measurement rules: the first register's box from the floor of the
// start, registers at bytes 3 + 2k high byte first, 65535 an error reading,
// 20001 and up negative; the box's offset is added to every other reading.
void modelMeasurement(const QByteArray &data, int length, const QString &start,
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
    for (int p = 3; p <= length - 3; p += 2, box += 1) {
        if (p < data.size())
            high = static_cast<std::uint8_t>(data[p]);
        if (p + 1 < data.size())
            low = static_cast<std::uint8_t>(data[p + 1]);
        const int v = high * 256 + low;
        if (v == 65535)
            e.eventCount = countedUp(e.eventCount);
        if (box != 0 && box != 1)
            continue;
        const size_t i = box == 0 ? 0 : 1;
        e.written[i] = true;
        if (v == 65535)
            e.values[i] = QStringLiteral("0");
        else if (offsets[i])
            e.values[i] = numbers::formatFixed2(*offsets[i] + (v > 20000 ? v - 65536 : v) / 100.0);
    }
}

// One reply taken by the model, as the rules treat it.
void modelReply(const QByteArray &request, const QByteArray &data, bool measurement, int length,
                const QString &start, const QString &tAdj, const QString &hAdj, Expected &e)
{
    e.eventCount = countedUp(e.eventCount);
    e.reply = expectedReplyText(data);
    if (isExceptionReply(request, data)) {
        e.eventCount = countedUp(e.eventCount);
        return;
    }
    if (measurement) {
        if (!replyIntact(data, length)) {
            e.eventCount = countedUp(e.eventCount);
            return;
        }
        modelMeasurement(data, length, start, tAdj, hAdj, e);
    } else {
        const QString address = QString::number(static_cast<std::uint8_t>(data[0]));
        e.currentAddress = address;
        e.stationId = address;
    }
    e.light = Light::Green;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_reply";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    // comm.set names COM1, which the fake opens at start-up.
    bench = new ModelFixture("1,9600\r\n");
    if (!bench->link.isOpen())
        fail("start-up did not open COM1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    WindowModel &c = bench->model;
    FakeLink &link = bench->link;
    Screen &screen = bench->screen;
    const std::uint8_t flags = data[0];
    const int chunkSize = data[1];
    data += 2;
    size -= 2;

    // The fake records every call; keep memory flat.
    link.log.clear();
    link.written.clear();
    bench->messages.clear();
    if (!link.isOpen())
        link.openNow(1); // an earlier input lost the line

    // The request, sent with the texts that let it through.
    const int request = flags & 3;
    const bool measurement = request < 2;
    c.setInput(Field::StationId, QStringLiteral("1"));
    c.setInput(Field::StartRegister, QStringLiteral("0"));
    c.setInput(Field::RegisterCount, request == 0 ? QStringLiteral("1") : QStringLiteral("2"));
    c.setInput(Field::TempCalibration, QStringLiteral("-80"));
    QByteArray frame;
    int length = 0;
    switch (request) {
    case 0:
    case 1:
        c.measureOnce();
        frame = withCrc(QByteArray::fromHex(request == 0 ? "010300000001" : "010300000002"));
        length = request == 0 ? 7 : 9;
        break;
    case 2:
        c.readAddress();
        frame = withCrc(QByteArray::fromHex("FA2502000001"));
        length = 6;
        break;
    default:
        c.writeCalibration(0);
        frame = withCrc(QByteArray::fromHex("FA060A00FFB0")); // -80 as -80 + 65536
        length = 6;
        break;
    }
    if (!bench->messages.isEmpty())
        fail("the request was refused:", bench->messages.first().text);
    if (link.written.size() != 1 || link.written.first() != frame)
        fail("the request on the line is not", QString::fromLatin1(frame.toHex(' ')));
    const qsizetype discard = link.log.indexOf(QStringLiteral("discard"));
    const qsizetype write = link.log.indexOf(QStringLiteral("write ") + requestTextOf(frame).trimmed());
    if (discard < 0 || discard > write)
        fail("the input was not discarded before the request");
    checkEqual("the reply box after the request", screen.reply, QString());
    if (screen.light != (measurement ? Light::Yellow : Light::Green))
        fail("the light after the request is", lightName(screen.light));

    // Typed while the reply is awaited; read when it comes.
    const QString start = takeText(data, size);
    const QString tAdj = takeText(data, size);
    const QString hAdj = takeText(data, size);
    c.setInput(Field::StartRegister, start);
    c.setInput(Field::TempOffset, tAdj);
    c.setInput(Field::HumOffset, hAdj);

    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if ((flags & 0x80) && bytes.size() >= length) {
        const std::uint16_t crc = crcOf(bytes, length - 2);
        bytes[length - 2] = static_cast<char>(crc & 0xFF);
        bytes[length - 1] = static_cast<char>(crc >> 8);
    }
    std::vector<QByteArray> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize ? chunkSize : bytes.size())
        chunks.push_back(bytes.mid(at, chunkSize ? chunkSize : bytes.size()));
    const bool deliverAtEnd = flags & 0x04;
    const bool loseLine = flags & 0x08;
    const size_t lossAfter = std::min<size_t>((flags >> 4) & 7, chunks.size());

    Expected e;
    e.values = screen.values;
    e.eventCount = screen.eventCount.toInt();
    e.light = screen.light;
    e.currentAddress = c.input(Field::CurrentAddress);
    e.stationId = c.input(Field::StationId);
    std::array<int, 2> updatesBefore{};
    int discardsBefore = 0;
    int replies = 0;
    // Each round of arrivals is compared on its own.
    const auto beginRound = [&] {
        e.written = {false, false};
        updatesBefore = screen.valueUpdates;
        discardsBefore = static_cast<int>(link.log.count(QStringLiteral("discard")));
        replies = 0;
    };

    // A reply is taken whole once the buffer holds the awaited length or a
    // whole exception reply; bytes that arrive together are taken together.
    QByteArray buffered;
    const auto arrive = [&](const QByteArray &chunk, bool delivered) {
        buffered += chunk;
        link.feed(chunk);
        if (!delivered)
            return;
        ModelFixture::deliver();
        if (buffered.size() >= length || isExceptionReply(frame, buffered)) {
            modelReply(frame, buffered, measurement, length, start, tAdj, hAdj, e);
            ++replies;
            buffered.clear();
        }
    };

    const auto compare = [&] {
        checkEqual("the event counter shown", screen.eventCount, QString::number(e.eventCount));
        checkEqual("value box 0", screen.values[0], e.values[0]);
        checkEqual("value box 1", screen.values[1], e.values[1]);
        for (size_t i = 0; i < 2; ++i) {
            if ((screen.valueUpdates[i] != updatesBefore[i]) != e.written[i])
                fail(e.written[i] ? "a decoded box was not updated" : "a box was updated that no register reached");
        }
        checkEqual("the reply box", screen.reply, e.reply);
        if (screen.light != e.light)
            fail("the light is", lightName(screen.light) + QStringLiteral(", expected ") + lightName(e.light));
        checkEqual("the current address", c.input(Field::CurrentAddress), e.currentAddress);
        checkEqual("the station address", c.input(Field::StationId), e.stationId);
        // After each reply the driver's input is dropped, so that no late byte
        // joins the next one.
        if (link.log.count(QStringLiteral("discard")) - discardsBefore != replies)
            fail("the input was not discarded after each reply");
        if (!bench->messages.isEmpty())
            fail("the reply handling showed a message:", bench->messages.first().text);
    };

    stage = "the fuzzed bytes:";
    beginRound();
    const size_t arriving = loseLine ? lossAfter : chunks.size();
    for (size_t k = 0; k < arriving; ++k) {
        const bool lostNow = loseLine && k + 1 == lossAfter;
        arrive(chunks[k], !lostNow && !(deliverAtEnd && k + 1 < arriving));
    }
    if (loseLine) {
        // Bytes not yet delivered when the line goes are no reply, nor are
        // those of a reply begun before.
        link.loseLine();
        ModelFixture::deliver();
        e.eventCount = countedUp(e.eventCount);
        buffered.clear();
    }
    compare();

    // Whatever came, the request's reply is still the one awaited: a whole
    // reply to it that follows, byte by byte with the port open, is taken by
    // the same rules, after any part of a reply still buffered.
    stage = "a whole reply after them:";
    if (!link.isOpen())
        link.openNow(1);
    beginRound();
    const QByteArray whole = !measurement ? QByteArray::fromHex("0C25 0200 0C00")
        : request == 0                    ? withCrc(QByteArray::fromHex("0103 02 0A02"))
                                          : withCrc(QByteArray::fromHex("0103 04 0A02 01F4"));
    for (const char byte : whole)
        arrive(QByteArray(1, byte), true);
    compare();
    stage = "";
    return 0;
}
