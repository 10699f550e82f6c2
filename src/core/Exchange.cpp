/*
 * Judges a request and its reply from their bytes alone and keeps nothing between calls. The
 * awaited length, worked out from the request, is what the settling test, the diagnosis and the
 * register reading all rest on. The diagnosis has to come before the registers are read, since
 * that step relies on its result and does not check the CRC again.
 */
#include "core/Exchange.h"

#include "core/Crc.h"
#include "core/Frame.h"

#include <algorithm>
#include <cmath>

namespace exchange {

namespace {
std::uint8_t byteAt(QByteArrayView data, qsizetype i)
{
    // Plain char may be signed: without the cast 0x83 could turn negative and spoil both the
    // comparisons and the register arithmetic.
    return static_cast<std::uint8_t>(data[i]);
}

// The first five bytes, or all there are, without a copy: an exception
// reply's length, looked at for every reply.
QByteArrayView exceptionSized(const QByteArray &reply)
{
    return QByteArrayView(reply).first(std::min<qsizetype>(reply.size(), 5));
}
} // namespace

int replyLength(const QByteArray &request)
{
    if (request.size() < 6)
        return 0;
    switch (byteAt(request, 1)) {
    case 0x03:
    case 0x04:
        // Bytes 4 and 5 hold the register count, high byte first: 00 02 gives 5 + 2 * 2 = 9 bytes.
        return 5 + 2 * (byteAt(request, 4) * 256 + byteAt(request, 5));
    case 0x06:
        return 8;
    case 0x25:
        return 7;
    default:
        return 0;
    }
}

bool isExceptionReply(const QByteArray &request, QByteArrayView data)
{
    // The size tests come first because byteAt() checks no bounds.
    return request.size() >= 2 && data.size() == 5 && byteAt(data, 1) == (byteAt(request, 1) | 0x80)
        && modbus::hasValidCrc(data, 5);
}

bool isSettled(const QByteArray &request, const QByteArray &reply)
{
    const int length = replyLength(request);
    // Without length > 0, an unknown function would count as settled before a single byte had
    // come.
    return (length > 0 && reply.size() >= length) || isExceptionReply(request, exceptionSized(reply));
}

Exchange::Result diagnose(const QByteArray &request, const QByteArray &reply, std::uint8_t *exceptionCode)
{
    if (reply.isEmpty())
        return Exchange::NoReply;
    // Tested before the length: a five-byte refusal of a two-register read, which awaits 9, would
    // otherwise end as Incomplete.
    if (isExceptionReply(request, exceptionSized(reply))) {
        if (exceptionCode)
            *exceptionCode = byteAt(reply, 2);
        return Exchange::Exception;
    }
    const int length = replyLength(request);
    if (length == 0 || reply.size() < length)
        return Exchange::Incomplete;
    if (!modbus::hasValidCrc(reply, length))
        return Exchange::CrcError;
    const bool anyAddress = byteAt(request, 0) == kAnyDeviceAddress;
    // Address 250 waives only the address comparison; the function code must still match.
    if ((!anyAddress && reply[0] != request[0]) || reply[1] != request[1])
        return Exchange::OtherSender;
    return Exchange::Correct;
}

void registers(const QByteArray &request, const QByteArray &reply, Exchange::Result result, QList<int> &values)
{
    values.clear(); // keeps its room where nobody else holds it
    if (result != Exchange::Correct && result != Exchange::OtherSender)
        return;
    const int length = replyLength(request);
    const std::uint8_t function = request.size() >= 2 ? byteAt(request, 1) : 0;
    // An OtherSender reply may carry another function code, so the function is compared here too.
    if ((function != 0x03 && function != 0x04) || reply.size() < length || byteAt(reply, 1) != function)
        return;
    // Appended one by one into the room kept, which the first reply sizes.
    for (int p = 3; p + 1 < length - 2; p += 2)
        values.append(byteAt(reply, p) * 256 + byteAt(reply, p + 1));
}

QString resultText(Exchange::Result result, std::uint8_t exceptionCode)
{
    switch (result) {
    case Exchange::Correct: return QStringLiteral("正确");
    case Exchange::CrcError: return QStringLiteral("CRC错误");
    case Exchange::Exception: return QStringLiteral("异常应答 ") + exceptionName(exceptionCode);
    case Exchange::OtherSender: return QStringLiteral("其他地址或功能码");
    case Exchange::Incomplete: return QStringLiteral("应答不完整");
    case Exchange::NoReply: return QStringLiteral("无应答");
    case Exchange::TwoAnswers: return QStringLiteral("两个应答");
    case Exchange::TransactionMismatch: return QStringLiteral("事务号不符");
    }
    return QString();
}

qint64 quantile(QList<qint64> values, double q)
{
    if (values.isEmpty())
        return -1;
    const auto nth = values.begin() + quantileIndex(values.size(), q);
    // Only the wanted element is sure to reach its sorted place; the list is a by-value parameter,
    // so the caller's order stays.
    std::nth_element(values.begin(), nth, values.end());
    return *nth;
}

qsizetype quantileIndex(qsizetype count, double q)
{
    // Nearest rank: the smallest value with at least q of all at or below it.
    const qsizetype rank = std::max<qsizetype>(1, static_cast<qsizetype>(std::ceil(q * count)));
    // For 10 values and q = 0.95, ceil(9.5) = 10 gives index 9; q = 0 is raised to rank 1, index
    // 0.
    return std::min(rank, count) - 1;
}

QString exceptionName(std::uint8_t code)
{
    switch (code) {
    case 0x01: return QStringLiteral("01 非法功能");
    case 0x02: return QStringLiteral("02 非法数据地址");
    case 0x03: return QStringLiteral("03 非法数据值");
    case 0x04: return QStringLiteral("04 从站设备故障");
    default: return modbus::hexByte(code);
    }
}

} // namespace exchange
