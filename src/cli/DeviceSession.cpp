/*
 * The constructor lays out the whole run as a list of frames, each tagged with its step. sendNext
 * moves the first into m_open and sends it; exchangeEnded judges the result by that tag and either
 * calls sendNext again or ends the run. m_status keeps the highest status met on the way, and
 * conclude returns it unless the run was ended with a status of its own.
 */
#include "cli/DeviceSession.h"

#include "cli/ExitStatus.h"
#include "cli/Words.h"
#include "core/DeviceFrames.h"
#include "core/Frame.h"
#include "core/Numbers.h"

#include <algorithm>

namespace cli {

namespace {

// Reads holding registers from register 0: address 5 with 2 registers gives the bytes 05 03 00 00
// 00 02. The count fills only the low byte.
QByteArray readFrame(int address, int registers)
{
    return modbus::buildFrame({static_cast<std::uint8_t>(address), 0x03, 0x00, 0x00, 0x00,
                               static_cast<std::uint8_t>(registers)});
}

// "-0.80 °C (-80)": a calibration as sent, in its unit and in hundredths.
QString calibrationText(qint16 hundredths, const char *unit)
{
    return QStringLiteral("%1 %2 (%3)")
        .arg(numbers::formatFixed2(hundredths / 100.0), QString::fromUtf8(unit))
        .arg(hundredths);
}

// The names are indexed by the value of DeviceSession::Step, so both lists must keep the same
// order. It takes an int because that enum is private to the class.
QString stepName(int step)
{
    static const char *const names[] = {"address", "probe", "before", "write", "after"};
    return QString::fromLatin1(names[step]);
}

} // namespace

DeviceSession::DeviceSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent)
    : Session(master, run, device, parent)
{
    switch (run.command) {
    case Command::Address:
        m_requests << Request{Step::AddressRead, modbus::buildFrame(device::addressRead()), {}};
        break;
    case Command::SetAddress:
        // The probe needs only a sign of life, so it asks for one register; the read after the
        // change asks for two.
        m_requests << Request{Step::Probe, readFrame(run.to, 1), {}}
                   << Request{Step::Write,
                              modbus::buildFrame(device::addressWrite(static_cast<std::uint8_t>(run.from),
                                                                      static_cast<std::uint8_t>(run.to))),
                              {}}
                   << Request{Step::After, readFrame(run.to, 2), {}};
        break;
    case Command::Calibrate: {
        // The cast keeps the bits of a negative value: -80 hundredths goes out as 65456, or FF B0.
        const auto write = [&run](int index, qint16 hundredths) {
            return modbus::buildFrame(device::calibrationWrite(index, static_cast<std::uint16_t>(hundredths),
                                                               static_cast<std::uint8_t>(run.calibrationAddress)));
        };
        m_requests << Request{Step::Before, readFrame(run.calibrationAddress, 2), {}};
        // The degree sign and the C are separate literals because a hex escape swallows every hex
        // digit after it, and C is one.
        if (run.calibrationTemp)
            m_requests << Request{Step::Write, write(0, *run.calibrationTemp),
                                  calibrationText(*run.calibrationTemp, "\xC2\xB0" "C")};
        if (run.calibrationHum)
            m_requests << Request{Step::Write, write(1, *run.calibrationHum), calibrationText(*run.calibrationHum, "%RH")};
        m_requests << Request{Step::After, readFrame(run.calibrationAddress, 2), {}};
        break;
    }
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
    // An interrupted run stops here between two requests; the frames still in the list are not
    // sent.
    if (m_requests.isEmpty() || stopping()) {
        windDown(0);
        return;
    }
    m_open = m_requests.takeFirst();
    send(m_open.frame);
}

void DeviceSession::end(int status)
{
    // The higher status wins, so one kept from the reading before a calibration is not lost to a
    // lower one later.
    m_status = std::max(m_status, status);
    windDown(0);
}

void DeviceSession::exchangeEnded(const Exchange &exchange)
{
    const Step step = m_open.step;
    Row row;
    row.exchange = exchange;
    row.outcome = outcomeOf(exchange.result);
    row.step = stepName(static_cast<int>(step));
    row.sent = m_open.sent;
    const bool answered = row.outcome == Outcome::Correct && !exchange.reply.isEmpty();
    // The sensor concerned: the one that answered, else the one asked.
    row.address = static_cast<std::uint8_t>(answered ? exchange.reply.at(0) : exchange.request.at(0));
    // The address is what this request asks for, so without an answer the row leaves it empty
    // instead of showing the one the request was sent to.
    if (step == Step::AddressRead && !answered)
        row.address.reset();
    // Compares the five bytes after the address. The address byte itself is left out, so it plays
    // no part in a mismatch.
    if (step == Step::Write && answered && exchange.reply.mid(1, 5) != exchange.request.mid(1, 5))
        row.outcome = Outcome::EchoMismatch;
    if (step == Step::Before || step == Step::After)
        decodeValues(row, 0, 0.0, 0.0);

    // The address asked before an address change: any answer, an exception
    // included, is a sensor there already, and nothing is written.
    if (step == Step::Probe) {
        // Silence is the wanted result of the probe. It returns before any report, so the free
        // address appears neither as a row nor as a failure.
        if (row.outcome == Outcome::NoReply) {
            sendNext();
            return;
        }
        report(row, false, false);
        const QString how = row.outcome == Outcome::Correct
            ? QString()
            : (words::chinese() ? QStringLiteral("（%1）") : QStringLiteral(" (%1)"))
                  .arg(outcomeText(row.outcome, exchange.exceptionCode));
        Output::note(words::fromProgram(words::say(u"address %1 is taken: a sensor answered there%2; nothing was written",
                                                   u"地址 %1 已被占用：该地址有传感器应答%2；未写入")
                                            .arg(m_run.to)
                                            .arg(how)));
        end(exitstatus::Refused);
        return;
    }

    const bool text = m_run.format == Format::Text;
    const bool calibrating = m_run.command == Command::Calibrate;
    // In text format a correct reading around a calibration is printed with its prefix in place of
    // the usual row. Failures and the other formats go through report, so each exchange is put out
    // once.
    if (calibrating && text && (step == Step::Before || step == Step::After) && row.outcome == Outcome::Correct) {
        const QString when = step == Step::Before ? words::say(u"before: ", u"写入前：") : words::say(u"after: ", u"写入后：");
        result(when + QString::fromUtf8(bytesOf(rowText(row, false))));
    } else {
        report(row, false, false);
    }
    // This line tells what was sent, not what was accepted: it is printed whatever the outcome of
    // the write.
    if (calibrating && text && step == Step::Write) {
        const QString to = m_run.calibrationAddress == 250
            ? words::say(u"every sensor on the line (address 250)", u"线上所有传感器（地址 250）")
            : words::say(u"sensor %1", u"传感器 %1").arg(m_run.calibrationAddress);
        // Byte 3 of the write frame tells the two calibrations apart: 0 is temperature, as in the
        // write(0, ...) of the constructor, and 1 is humidity.
        const bool temperature = static_cast<std::uint8_t>(exchange.request.at(3)) == 0;
        result((temperature ? words::say(u"sent: temperature calibration %1 to %2", u"已发送：温度校准值 %1 至 %2")
                            : words::say(u"sent: humidity calibration %1 to %2", u"已发送：湿度校准值 %1 至 %2"))
                   .arg(m_open.sent, to));
    }
    if (step == Step::AddressRead && text && row.outcome == Outcome::Correct)
        result(QString::number(*row.address));

    const bool garbled = row.outcome == Outcome::CrcError || row.outcome == Outcome::OtherSender;
    // Comes before the general status check because a garbled write has its own exit status.
    // Ending here also drops what is left, such as the humidity write and the final read after a
    // garbled temperature write.
    if (step == Step::Write && garbled) {
        Output::note(words::say(u"several sensors may have taken the write", u"可能有多个传感器接受了此次写入"));
        end(exitstatus::SeveralTook);
        return;
    }
    if (step == Step::Before && garbled)
        Output::note(words::say(u"several sensors may have answered", u"可能有多个传感器同时应答"));
    // Before a calibration only a sensor that is not there stops it: nothing
    // is written to an address nobody answers.
    const int status = exitstatus::ofOutcome(row.outcome);
    // A garbled reading before a calibration still goes on to the writes, since something is
    // there; a missing answer ends the run. At the other steps any status but success ends it.
    if (status != exitstatus::Success && (step != Step::Before || status == exitstatus::NoAnswer)) {
        if (step == Step::Before)
            Output::note(words::say(u"nothing was written", u"未写入"));
        end(status);
        return;
    }
    // Keeps the status of a bad first reading, so the run does not end as a success even when each
    // write and the last read go well.
    if (step == Step::Before)
        m_status = std::max(m_status, status);
    sendNext();
}

int DeviceSession::conclude(int endStatus)
{
    // An end status of 0 means no verdict from outside, which is what sendNext and end pass to
    // windDown; the status gathered from the steps then counts.
    return endStatus != 0 ? endStatus : m_status;
}

} // namespace cli
