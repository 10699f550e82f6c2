#include "cli/DeviceSession.h"

#include "cli/ExitStatus.h"
#include "core/DeviceFrames.h"
#include "core/Frame.h"

#include <algorithm>

namespace cli {

namespace {

// A register write (function 6) to `address`.
QByteArray writeFrame(int address, std::uint16_t reg, std::uint16_t value)
{
    return modbus::buildFrame({static_cast<std::uint8_t>(address), 0x06, static_cast<std::uint8_t>(reg >> 8),
                               static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value & 0xFF)});
}

constexpr std::uint16_t kAddressRegister = 0x0B00;
constexpr std::uint16_t kCalibrationRegister = 0x0A00; // temperature; humidity at + 2

} // namespace

DeviceSession::DeviceSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent)
    : Session(master, run, device, parent)
{
    switch (run.command) {
    case Command::Address:
        m_requests << Request{Step::AddressRead, modbus::buildFrame(device::addressRead())};
        break;
    case Command::SetAddress:
        m_requests << Request{Step::Write, writeFrame(run.from, kAddressRegister, static_cast<std::uint16_t>(run.to))}
                   << Request{Step::ReadBack, modbus::buildFrame({static_cast<std::uint8_t>(run.to), 0x03, 0x00,
                                                                   0x00, 0x00, 0x02})};
        break;
    case Command::Calibrate:
        if (run.calibrationTemp)
            m_requests << Request{Step::Write, writeFrame(run.calibrationAddress, kCalibrationRegister,
                                                          static_cast<std::uint16_t>(*run.calibrationTemp))};
        if (run.calibrationHum)
            m_requests << Request{Step::Write, writeFrame(run.calibrationAddress, kCalibrationRegister + 2,
                                                          static_cast<std::uint16_t>(*run.calibrationHum))};
        break;
    default:
        break;
    }
}

void DeviceSession::start()
{
    sendNext();
}

void DeviceSession::sendNext()
{
    if (m_requests.isEmpty() || stopping()) {
        windDown(0);
        return;
    }
    const Request next = m_requests.takeFirst();
    m_open = next.step;
    send(next.frame);
}

void DeviceSession::exchangeEnded(const Exchange &exchange)
{
    Row row;
    row.exchange = exchange;
    row.outcome = outcomeOf(exchange.result);
    const bool answered = row.outcome == Outcome::Correct && !exchange.reply.isEmpty();
    // The sensor concerned: the one that answered, else the one asked.
    row.address = static_cast<std::uint8_t>(answered ? exchange.reply.at(0) : exchange.request.at(0));
    if (m_open == Step::AddressRead && !answered)
        row.address.reset();
    if (m_open == Step::Write && answered && exchange.reply.mid(1, 5) != exchange.request.mid(1, 5))
        row.outcome = Outcome::EchoMismatch;
    if (m_open == Step::ReadBack) {
        row.registers = exchange.registers;
        decodeValues(row, 0, 0.0, 0.0);
    }
    report(row, false, false);
    if (m_open == Step::AddressRead && m_run.format == Format::Text && row.outcome == Outcome::Correct)
        result(QString::number(*row.address));

    const int status = exitstatus::ofOutcome(row.outcome);
    if (status != exitstatus::Success) {
        m_status = status;
        windDown(0);
        return;
    }
    sendNext();
}

int DeviceSession::conclude(int endStatus)
{
    return endStatus != 0 ? endStatus : m_status;
}

} // namespace cli
