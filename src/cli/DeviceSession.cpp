#include "cli/DeviceSession.h"

#include "cli/ExitStatus.h"
#include "core/DeviceFrames.h"
#include "core/Frame.h"

#include <algorithm>

namespace cli {

DeviceSession::DeviceSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent)
    : Session(master, run, device, parent)
{
    switch (run.command) {
    case Command::Address:
        m_requests << Request{Step::AddressRead, modbus::buildFrame(device::addressRead())};
        break;
    case Command::SetAddress:
        m_requests << Request{Step::Write, modbus::buildFrame(device::addressWrite(static_cast<std::uint8_t>(run.from),
                                                                                   static_cast<std::uint8_t>(run.to)))}
                   << Request{Step::ReadBack, modbus::buildFrame({static_cast<std::uint8_t>(run.to), 0x03, 0x00,
                                                                   0x00, 0x00, 0x02})};
        break;
    case Command::Calibrate:
        if (run.calibrationTemp)
            m_requests << Request{Step::Write,
                                  modbus::buildFrame(device::calibrationWrite(
                                      0, static_cast<std::uint16_t>(*run.calibrationTemp),
                                      static_cast<std::uint8_t>(run.calibrationAddress)))};
        if (run.calibrationHum)
            m_requests << Request{Step::Write,
                                  modbus::buildFrame(device::calibrationWrite(
                                      1, static_cast<std::uint16_t>(*run.calibrationHum),
                                      static_cast<std::uint8_t>(run.calibrationAddress)))};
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
