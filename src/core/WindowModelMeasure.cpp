// The measurement query ("单次", and each polling tick): check the four Modbus
// fields, test the port, then send the read request and await 2N + 5 reply
// bytes. Timed polling: each tick runs the query while a port has been chosen
// and opened; the cycle counter counts the ticks that ran it.

#include "core/WindowModel.h"

#include "core/Frame.h"
#include "core/Link.h"
#include "core/Numbers.h"

namespace {

// A field value that must fit one byte of the frame.
std::optional<std::uint8_t> toByte(std::optional<long long> value)
{
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint8_t> floorByte(const QString &text)
{
    const std::optional<double> number = numbers::readNumber(text);
    return number ? toByte(numbers::floorToInt(*number)) : std::nullopt;
}

} // namespace

void WindowModel::measureOnce()
{
    runQuery(false);
}

void WindowModel::runQuery(bool polling)
{
    // A field that fails its check while polling stops the polling before its
    // message is shown, so the box comes once and not again at every tick.
    const auto refuse = [this, polling](const QString &text) {
        if (polling)
            stopPolling();
        tell(text);
    };

    // A field that is not a number, or whose value does not fit its byte, is
    // refused with its own message: sending such a field as 0 would address
    // every device on the bus or read the wrong register.
    const std::optional<std::uint8_t> address = floorByte(input(Field::StationId));
    if (!address) {
        refuse(QStringLiteral("你输入的设备地址格式有误!"));
        return;
    }
    const std::optional<double> functionNumber = numbers::readNumber(input(Field::FunctionCode));
    const std::optional<std::uint8_t> function =
        functionNumber ? toByte(numbers::roundHalfEven(*functionNumber)) : std::nullopt;
    if (!function) {
        refuse(QStringLiteral("你输入的功能码格式有误!"));
        return;
    }
    const std::optional<double> count = numbers::readNumber(input(Field::RegisterCount));
    if (!count) {
        refuse(QStringLiteral("你输入的数据长度格式有误!"));
        return;
    }
    const std::optional<std::uint8_t> start = floorByte(input(Field::StartRegister));
    if (!start) {
        refuse(QStringLiteral("你输入的起始地址格式有误!"));
        return;
    }
    const std::optional<long long> registers = numbers::floorToInt(*count);
    if (!registers || *registers < 1 || *registers > 2) {
        refuse(QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-2!"));
        return;
    }

    emit replyTextChanged(QString());

    if (!m_link->isOpen()) {
        tell(QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        setLight(Light::Red);
        m_ready = false;
        return;
    }
    setLight(Light::Yellow);

    prepareForReply();

    const QByteArray frame = modbus::buildFrame(
        {*address, *function, 0, *start, 0, static_cast<std::uint8_t>(*registers)});
    // The window's threshold: a read reply's 2N + 5 bytes, whatever function
    // code was typed (when the exchange ends is the master's business).
    m_awaited = {AwaitedReply::Measurement, static_cast<int>(2 * *registers + 5)};
    setReceiveThreshold(m_awaited.length);
    // On the line first, at the tick; the text is shown after.
    sendRequest(frame);
    emit requestTextChanged(modbus::requestText(frame));
}

void WindowModel::startPolling()
{
    setCycles(1);
    m_eventCount = 1;
    emit eventCountChanged(m_eventCount);

    const std::optional<double> period = numbers::readNumber(input(Field::Period));
    const std::optional<long long> floored = period ? numbers::floorToInt(*period) : std::nullopt;
    if (!floored || *floored < 50 || *floored > 60000) {
        tell(QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
        return;
    }
    m_pollTimer.setInterval(static_cast<int>(*numbers::roundHalfEven(*period)));
    m_pollTimer.start();
}

void WindowModel::stopPolling()
{
    m_pollTimer.stop();
}

void WindowModel::onPollTick()
{
    if (m_lent)
        return;
    if (!numbers::isNumber(input(Field::RegisterCount)))
        changeInput(Field::RegisterCount, QStringLiteral("1"));
    if (m_cycles > 65535)
        setCycles(0);
    if (!m_ready)
        return;
    setCycles(m_cycles + 1);
    // Run inside this slot: while a message box of the query is open, Qt
    // delivers no further tick of the timer, so boxes never pile up.
    runQuery(true);
}
