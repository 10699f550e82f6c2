#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// One request and what came back for it, diagnosed.
struct Exchange
{
    enum Result {
        Correct,     // a whole, valid reply from the addressed device to the function asked
        CrcError,    // as many bytes as awaited, but their CRC is wrong
        Exception,   // the device refused: function + 0x80 and an exception code
        OtherSender, // a valid frame from another address or with another function code
        Incomplete,  // fewer bytes than awaited when the exchange ended
        NoReply,     // nothing came
        // A whole reply settled it and a second whole answer from the same
        // address followed before the line had stayed quiet: one of them was
        // an earlier request's late reply, and neither is taken as a reading.
        TwoAnswers,
        TransactionMismatch, // a Modbus TCP reply whose transaction id is not the request's
    };
    static constexpr int kResultCount = 8;

    QByteArray request;
    QByteArray reply;
    qint64 sentAtMs = 0;        // when the request went out, ms since the epoch (UTC)
    qint64 roundTripUs = -1;    // request flushed to the reply's last byte; -1 without a reply
    Result result = NoReply;
    std::uint8_t exceptionCode = 0;
    // Ended by its own reply (whole, or a whole exception), not by the
    // timeout or the next request.
    bool settled = false;
    // The registers of a whole read reply (functions 3 and 4) with the
    // function asked and a correct CRC, 0 to 65535 in reply order; empty for
    // any other reply, and for two answers.
    QList<int> registers;
};

namespace exchange {

// How many bytes a whole reply to `request` has: 5 + 2N for a read of N
// registers (functions 3 and 4), the echo's 8 for a register write, 7 for the
// sensor's address read (0x25); 0 when the reply length is unknown. The one
// table of reply lengths; an exception reply (5 bytes) is told by its content
// (isExceptionReply).
int replyLength(const QByteArray &request);

// True when `data` is a whole exception reply to `request`: five bytes, the
// request's function code + 0x80, an exception code and a correct CRC.
bool isExceptionReply(const QByteArray &request, QByteArrayView data);

// Where the reply to a request for address 250 may come from: the sensor
// answers such requests with its own address.
constexpr std::uint8_t kAnyDeviceAddress = 250;

// The result of an exchange from its request and every byte that came for it
// (the exchange has ended). Bytes beyond a whole reply are not looked at.
Exchange::Result diagnose(const QByteArray &request, const QByteArray &reply, std::uint8_t *exceptionCode = nullptr);

// True when the reply bytes so far already settle the exchange: a whole reply
// of the awaited length, or a whole exception reply.
bool isSettled(const QByteArray &request, const QByteArray &reply);

// The registers of a whole read reply to `request` (functions 3 and 4): the
// function asked, as many bytes as awaited and a correct CRC, whatever the
// address; empty otherwise. `result` is the reply's diagnosis, which has
// checked its length and CRC: only a Correct or OtherSender reply (a valid
// frame) has registers. Written into `values`, in its own array where
// nobody else holds it.
void registers(const QByteArray &request, const QByteArray &reply, Exchange::Result result, QList<int> &values);

// Empties an array and keeps its room when nobody else holds it, so that
// the next use takes nothing from the heap; lets go of it otherwise.
template <typename Array>
void emptyKeepingRoom(Array &array)
{
    if (array.isDetached())
        array.resize(0);
    else
        array = Array();
}

// The text of a result in the window's words, e.g. "正确", "异常应答 02
// 非法数据地址" (the code only counts for Exception).
QString resultText(Exchange::Result result, std::uint8_t exceptionCode = 0);

// The q-quantile (0 to 1, nearest rank) of the values; -1 for none.
qint64 quantile(QList<qint64> values, double q);
// Where the q-quantile sits (from 0) among count values in order; count > 0.
qsizetype quantileIndex(qsizetype count, double q);

// "01 非法功能", "02 非法数据地址", "03 非法数据值", "04 从站设备故障", others
// by number ("0B").
QString exceptionName(std::uint8_t code);

} // namespace exchange
