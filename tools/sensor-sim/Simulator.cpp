/*
 * Runs the simulated sensors on one serial line, with text commands on stdin and answers on
 * stdout. A single-threaded loop in run() sleeps until a descriptor is ready or the nearest
 * deadline passes, then collects received bytes, ends a frame after a silence, and writes whatever
 * is due. A finished frame is put to the sensors, and the reply, shaped by the active faults,
 * waits in a queue whose pieces have their own due times. Closing the line empties both the
 * receive buffer and that queue, so code that may have closed it must test isOpen() or return
 * before touching them again.
 */
#include "Simulator.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr std::size_t kLongestFrame = 1024; // a line babbling without pause still yields frames
constexpr double kNoiseTick = 0.0001;       // noise goes out at most every 0.1 ms, about a byte at 115200
constexpr std::size_t kNoiseBurst = 4096;   // and at most this much at once, after a stall
constexpr long long kMaxNoiseRate = 1000000;
constexpr double kSpinBelow = 0.0002;

// One character of 11 bits (start, 8 data, parity or a second stop, stop).
double characterTime(int baud)
{
    // At 9600 baud this is about 1.146 ms.
    return 11.0 / baud;
}

// Modbus RTU: 3.5 characters of 11 bits, fixed at 1.75 ms above 19200 baud.
double silenceFor(int baud)
{
    // At 9600 baud the silence is 3.5 x 1.146 ms, about 4.01 ms.
    return baud > 19200 ? 0.00175 : 3.5 * characterTime(baud);
}

// Runs of spaces count as one separator, so no word is empty. A text of spaces alone gives an
// empty list, which handleCommand could not index.
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Sensor k's readings drift from their own seed; sensor 0's is the one a
// single sensor always had.
unsigned climateSeed(unsigned seed, std::size_t sensor)
{
    // With seed 1 the sensors get 2, 18, 34 and so on. These stay apart from the seed itself,
    // which drives the faults, and from seed + 2, which drives the noise.
    return seed + 1 + 16u * static_cast<unsigned>(sensor);
}

} // namespace

// Expects options that passed parseOptions, since setPointOf may throw on others. m_devices and
// m_climates are filled in step: the same index means the same sensor in both, and the rest of the
// class relies on it.
Simulator::Simulator(const Options &options)
    : m_options(options)
    , m_rng(options.seed)
    , m_silence(silenceFor(options.baud))
    , m_faults(options.faults)
    , m_noiseRng(options.seed + 2)
{
    for (std::size_t i = 0; i < options.addresses.size(); ++i) {
        Device device;
        device.address = static_cast<std::uint8_t>(options.addresses[i]);
        m_devices.push_back(device);
        m_climates.emplace_back(setPointOf(options.temperatures, i), setPointOf(options.humidities, i),
                                options.drift, climateSeed(options.seed, i), options.driftStep);
    }
}

// READY is printed only once the device can be opened, so whoever starts the simulator can wait
// for it and take the path from it. It is printed again after each successful reopening.
bool Simulator::openLine(std::string &error)
{
    const bool ok = m_options.link.empty() ? m_line.openTty(m_options.tty, m_options.baud, error)
                                           : m_line.openPty(m_options.link, error);
    if (ok) {
        m_log.line(monotonicNow(), true, m_line.devicePath());
        say("READY " + m_line.devicePath());
    }
    return ok;
}

void Simulator::closeLine()
{
    // Makes a second call harmless, so callers need not check first and each closing is counted
    // and logged once.
    if (!m_line.isOpen())
        return;
    m_line.close();
    // A half-received frame and unsent replies belong to the old connection; kept, they would leak
    // into the next one.
    m_rx.clear();
    m_outgoing.clear();
    ++m_counters.lineCloses;
    m_log.line(monotonicNow(), false, m_line.devicePath());
}

int Simulator::run()
{
    if (!m_options.logPath.empty() && !m_log.open(m_options.logPath)) {
        std::fprintf(stderr, "sensor-sim: cannot open log %s\n", m_options.logPath.c_str());
        return 2;
    }
    // With SIGPIPE ignored, writing to a closed stdout fails with an error instead of ending the
    // process before the symlink is removed.
    std::signal(SIGPIPE, SIG_IGN);
    // Wake when due: bytes paced at 115200 baud are a tenth of a millisecond
    // apart, not much more than the default timer slack of 50 us.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // The stop signals must be blocked to be read through the signalfd. Otherwise their default
    // action would kill the process and skip the cleanup after the loop.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

    std::string error;
    if (!openLine(error)) {
        std::fprintf(stderr, "sensor-sim: %s\n", error.c_str());
        return 2;
    }

    while (!m_quit) {
        const double now = monotonicNow();
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {signalFd, POLLIN, 0};
        // The slots move as stdin or the line drops out of the set; -1 means not polled this
        // round, and the tests after ppoll then leave that entry alone.
        const int stdinSlot = m_stdinOpen ? static_cast<int>(count) : -1;
        if (m_stdinOpen)
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        const int lineSlot = m_line.isOpen() ? static_cast<int>(count) : -1;
        if (m_line.isOpen()) {
            const short events = static_cast<short>(POLLIN | (wantsToWrite(now) ? POLLOUT : 0));
            fds[count++] = {m_line.fd(), events, 0};
        }
        // A negative deadline means nothing is timed. `wait` then stays null and ppoll sleeps
        // until a descriptor wakes it.
        const double deadline = nextDeadline();
        timespec timeout{};
        timespec *wait = nullptr;
        if (deadline >= 0.0) {
            double left = std::max(0.0, deadline - now);
            // A sleep overshoots by some 60 us; a piece due sooner than that
            // is waited for by polling without sleeping.
            if (!m_outgoing.empty() && m_outgoing.front().due - now < kSpinBelow)
                left = 0.0;
            // Splits the seconds for timespec: 1.25 becomes 1 s and 250000000 ns.
            timeout.tv_sec = static_cast<time_t>(left);
            timeout.tv_nsec = static_cast<long>((left - static_cast<double>(timeout.tv_sec)) * 1e9);
            wait = &timeout;
        }
        const int ready = ::ppoll(fds, count, wait, nullptr);
        // An interrupted wait is no failure. The round goes on with revents still 0 and serves
        // whatever has fallen due.
        if (ready < 0 && errno != EINTR) {
            std::perror("sensor-sim: poll");
            break;
        }
        if (ready > 0 && (fds[0].revents & POLLIN))
            break; // SIGTERM or SIGINT
        if (stdinSlot >= 0 && fds[stdinSlot].revents)
            readCommands();
        const double after = monotonicNow();
        // A command handled just above may have closed the line, so the slot alone is not enough.
        if (lineSlot >= 0 && m_line.isOpen() && fds[lineSlot].revents) {
            if (fds[lineSlot].revents & (POLLIN | POLLHUP | POLLERR))
                readLine(after);
        }
        // Bytes read in this round have set m_rxLast to `after`, so silence cannot end a frame
        // that has just grown; only the length limit can.
        if (!m_rx.empty() && (after >= m_rxLast + m_silence || m_rx.size() >= kLongestFrame))
            endFrame(after);
        // The clock is read again because commands and frame handling took time. A reply queued
        // just above without a gap can leave in this same round.
        if (m_line.isOpen())
            writeDue(monotonicNow());
        // writeDue may have closed the line, hence the second test. Noise is independent of the
        // reply queue and can fall between two pieces of a reply.
        if (m_line.isOpen())
            writeNoise(monotonicNow());
    }

    // Reached after a stop signal, quit or a poll failure, so the symlink is cleaned up on each of
    // these ways out.
    closeLine();
    m_line.removeLink();
    if (signalFd >= 0)
        ::close(signalFd);
    return 0;
}

// Returns the earliest moment at which the loop has something to do, or -1 when only a descriptor
// can wake it.
double Simulator::nextDeadline() const
{
    double deadline = -1.0;
    auto earliest = [&deadline](double t) {
        if (deadline < 0.0 || t < deadline)
            deadline = t;
    };
    if (!m_rx.empty())
        earliest(m_rxLast + m_silence);
    // A partly written piece is left out: its due time has passed, so it would cut the wait to
    // zero and keep the loop spinning while the line is full. POLLOUT wakes the loop for it.
    if (!m_outgoing.empty() && m_outgoing.front().offset == 0)
        earliest(m_outgoing.front().due);
    // Waits until one whole byte has been earned. At 100 bytes per second with a credit of 0.25
    // that is 0.75 / 100, or 7.5 ms; at 100000 per second it would be at most 10 us, which
    // kNoiseTick raises to 0.1 ms.
    if (m_noiseRate > 0 && m_line.isOpen())
        earliest(m_noiseClock
                 + std::max(kNoiseTick, (1.0 - m_noiseCredit) / static_cast<double>(m_noiseRate)));
    return deadline;
}

// An idle line is nearly always writable, so asking for POLLOUT before a piece is due would make
// ppoll return at once, over and over.
bool Simulator::wantsToWrite(double now) const
{
    // Only a piece already begun (the line was full) waits for POLLOUT; the
    // others wait for their due time.
    return !m_outgoing.empty()
        && (m_outgoing.front().offset > 0 || m_outgoing.front().due <= now);
}

// Drains the line until EAGAIN, which relies on the descriptor being non-blocking. The time stamps
// are those of the loop's round, not of the bytes' arrival.
void Simulator::readLine(double now)
{
    std::uint8_t buffer[4096];
    while (m_line.isOpen()) {
        const ssize_t n = ::read(m_line.fd(), buffer, sizeof buffer);
        if (n > 0) {
            // Only the first bytes of a frame set its start; later ones just push back the moment
            // at which silence ends it.
            if (m_rx.empty())
                m_rxFirst = now;
            m_rxLast = now;
            m_rx.insert(m_rx.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // End of file or an error: the device went away under us.
        closeLine();
        return;
    }
}

void Simulator::endFrame(double now)
{
    // Takes the bytes out of the buffer first, so that the next byte starts a new frame whichever
    // way this function returns.
    const Bytes frame = m_rx;
    m_rx.clear();
    const bool ok = crcOk(frame);
    ++m_counters.frames;
    if (!ok)
        ++m_counters.badCrc;
    // A sensor set to another rate than the master's hears framing errors,
    // not this frame: it does not answer.
    const int lineRate = m_options.checkRate ? m_line.farEndRate() : -1;
    m_log.received(m_rxFirst, m_rxLast, hexText(frame), ok, lineRate, m_options.baud);
    // With the check off, lineRate is -1 and passes. A rate that could not be read is 0, which
    // differs from any accepted baud and so counts as wrong.
    if (lineRate >= 0 && lineRate != m_options.baud) {
        ++m_counters.wrongRate;
        return;
    }
    // Readings are taken for each sensor before it is known which one is addressed, in the order
    // of m_devices, so that answerOnBus gets matching lists.
    std::vector<Readings> readings;
    for (Climate &climate : m_climates)
        readings.push_back(climate.readingsAt(now));
    const BusAnswer answer = answerOnBus(frame, m_devices, readings);
    if (answer.answering == 0) {
        // A frame with a bad CRC was counted above already and is not counted as ignored too.
        if (ok)
            ++m_counters.ignored;
        return;
    }
    if (answer.answering > 1)
        ++m_counters.collisions;
    queueReply(frame, answer, now);
}

void Simulator::queueReply(const Bytes &request, const BusAnswer &answer, double now)
{
    // Starts from a copy, so the one-time and random faults added for this reply do not stay in
    // the standing set.
    std::vector<Fault> faults = m_faults;
    for (const Fault &f : m_onceFaults)
        addFault(faults, f);
    // One-time faults are used up only here, by a request that some sensor answers; ignored frames
    // leave them waiting.
    m_onceFaults.clear();
    if (m_options.faultRate > 0.0) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        // The draws lie in [0, 1), so a rate of 1 hits each reply. With a rate of 0 nothing is
        // drawn here and the generator is not advanced.
        if (chance(m_rng) < m_options.faultRate) {
            std::uniform_int_distribution<std::size_t> pick(0, m_options.faultMix.size() - 1);
            addFault(faults, m_options.faultMix[pick(m_rng)]);
        }
    }
    if (!faults.empty())
        ++m_counters.faulted;

    Outgoing out;
    out.plan = planReply(request, answer.answer, faults, m_rng);
    if (m_options.paced)
        pace(out.plan, characterTime(m_options.baud));
    // The new addresses travel with the reply and are applied in writeDue after its last byte. A
    // reply that is withheld or lost with the line therefore leaves the addresses as they were.
    out.newAddresses = answer.newAddresses;
    if (out.plan.closeLine || out.plan.silent) {
        ++m_counters.withheld;
        m_log.withheld(now, out.plan.faultNames);
        if (out.plan.closeLine)
            closeLine();
        return;
    }
    // Counted when queued, whereas m_counters.replies waits until the whole reply is written.
    if (answer.answer.kind == AnswerKind::Exception)
        ++m_counters.exceptions;
    // Behind other replies the due time is still unknown; writeDue sets it when the one in front
    // is done.
    if (m_outgoing.empty())
        out.due = now + out.plan.pieces.front().gapBefore;
    m_outgoing.push_back(out);
}

// Sends as many pieces as are due and keeps its place in the front entry, so a later call resumes
// in the middle of a piece. `out` refers into the queue, hence the immediate return after
// closeLine.
void Simulator::writeDue(double now)
{
    while (!m_outgoing.empty() && m_line.isOpen()) {
        Outgoing &out = m_outgoing.front();
        if (out.offset == 0 && now < out.due)
            return;
        const Bytes &piece = out.plan.pieces[out.piece].bytes;
        // An empty piece writes nothing but still moves the plan on, so only its gap has an
        // effect.
        if (out.offset < piece.size()) {
            const ssize_t n = ::write(m_line.fd(), piece.data() + out.offset, piece.size() - out.offset);
            if (n < 0) {
                if (errno != EAGAIN && errno != EINTR)
                    closeLine();
                return;
            }
            // Gaps are measured from the end of the write before them, so the time has to be taken
            // again here.
            now = monotonicNow();
            if (out.started < 0.0)
                out.started = now;
            // Collects what the line really accepted, across pieces, because that is what the log
            // shows as sent.
            out.written.insert(out.written.end(), piece.begin() + static_cast<long>(out.offset),
                               piece.begin() + static_cast<long>(out.offset) + n);
            out.offset += static_cast<std::size_t>(n);
            if (out.offset < piece.size())
                return; // the line is full; POLLOUT brings us back
        }
        out.offset = 0;
        // The loop goes round again after setting the new due time: a piece without a gap follows
        // at once, and another one returns at the top.
        if (++out.piece < out.plan.pieces.size()) {
            out.due = now + out.plan.pieces[out.piece].gapBefore;
            continue;
        }
        ++m_counters.replies;
        m_log.sent(out.started, now, hexText(out.written), out.plan.faultNames, out.plan.faultTexts);
        // From here on the sensors listen at their new addresses; the reply itself still carried
        // the old one.
        for (const auto &[sensor, address] : out.newAddresses)
            m_devices[sensor].address = address;
        m_outgoing.pop_front();
        if (!m_outgoing.empty())
            m_outgoing.front().due = now + m_outgoing.front().plan.pieces.front().gapBefore;
    }
}

void Simulator::setNoise(long long rate)
{
    m_noiseRate = rate;
    // Credit and clock start afresh, so the time that passed without noise does not come out as a
    // burst.
    m_noiseCredit = 0.0;
    m_noiseClock = monotonicNow();
    m_log.noise(m_noiseClock, rate, m_counters.noiseBytes);
}

void Simulator::writeNoise(double now)
{
    if (m_noiseRate <= 0)
        return;
    // Time is turned into bytes owed, and the fraction is kept: at 1000 bytes per second, 2.5 ms
    // earns 2.5, of which 2 go out and 0.5 carries over.
    m_noiseCredit += (now - m_noiseClock) * static_cast<double>(m_noiseRate);
    m_noiseClock = now;
    // After a stall the backlog is dropped instead of being caught up: from a credit of 10000,
    // 4096 bytes are sent and the remaining 5904 are cut to 1 below.
    const std::size_t due = std::min(static_cast<std::size_t>(m_noiseCredit), kNoiseBurst);
    if (due == 0)
        return;
    // Noise draws from its own generator, so switching it on does not change which faults a given
    // seed produces.
    std::uniform_int_distribution<int> anyByte(0, 255);
    Bytes bytes(due);
    for (std::uint8_t &b : bytes)
        b = static_cast<std::uint8_t>(anyByte(m_noiseRng));
    // The bytes are offered once. A full line is no error here, and only other failures close it.
    const ssize_t n = ::write(m_line.fd(), bytes.data(), bytes.size());
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        closeLine();
        return;
    }
    // What a full line did not take is lost, as on a wire nobody reads.
    m_noiseCredit = std::min(m_noiseCredit - static_cast<double>(due), 1.0);
    if (n > 0)
        m_counters.noiseBytes += n;
}

void Simulator::readCommands()
{
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            m_stdinOpen = false; // tests may close stdin; the sensor goes on
        return;
    }
    // A read may end in the middle of a line; the rest stays in the buffer until its newline
    // arrives.
    m_commandBuffer.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
    // Once quit has been handled, commands behind it in the buffer are left unread.
    while (!m_quit && (newline = m_commandBuffer.find('\n')) != std::string::npos) {
        std::string command = m_commandBuffer.substr(0, newline);
        m_commandBuffer.erase(0, newline + 1);
        if (!command.empty() && command.back() == '\r')
            command.pop_back();
        // handleCommand looks at the first word without checking that there is one, so blank lines
        // must stop here.
        if (command.find_first_not_of(' ') != std::string::npos)
            handleCommand(command);
    }
}

// Each command ends in one line starting with OK or ERR, so a script can send and wait in step;
// stats prints its JSON line before that.
void Simulator::handleCommand(const std::string &command)
{
    std::vector<std::string> w = words(command);
    const std::string ok = "OK " + command;
    auto fail = [this](const std::string &reason) { say("ERR " + reason); };

    // `at <address> set ...` sets one sensor of several; `set ...` the first.
    std::size_t sensor = 0;
    if (w[0] == "at") {
        long long n = 0;
        // The length test runs first, so a short command yields end() without touching w[1], and
        // w[2] below is read only when it exists.
        const auto found = w.size() >= 3 && parseInt(w[1], n)
            ? std::find_if(m_devices.begin(), m_devices.end(),
                           [n](const Device &d) { return d.address == n; })
            : m_devices.end();
        if (found == m_devices.end() || w[2] != "set")
            return fail("usage: at <address of a sensor> set <setting> <value>");
        sensor = static_cast<std::size_t>(found - m_devices.begin());
        // Turns "at 7 set temp 30" into "set temp 30", which then takes the ordinary path with
        // `sensor` pointing at the device found.
        w.erase(w.begin(), w.begin() + 2);
    }

    if (w[0] == "fault" || w[0] == "fault-once") {
        if (w.size() != 2)
            return fail("usage: " + w[0] + " <name>[:<args>]");
        // Clears the one-time faults too, so the next reply has only what --fault-rate may add.
        if (w[0] == "fault" && w[1] == "none") {
            m_faults.clear();
            m_onceFaults.clear();
            return say(ok);
        }
        Fault fault;
        std::string error;
        if (!parseFault(w[1], fault, error))
            return fail(error);
        addFault(w[0] == "fault" ? m_faults : m_onceFaults, fault);
        return say(ok);
    }
    // Affects the climates alone; the generators for faults and noise go on from where they are.
    if (w[0] == "reseed") {
        long long n = 0;
        if (w.size() != 2 || !parseInt(w[1], n) || n < 0 || n > 4294967295LL)
            return fail("usage: reseed <seed>");
        for (std::size_t i = 0; i < m_climates.size(); ++i)
            m_climates[i].reseed(climateSeed(static_cast<unsigned>(n), i)); // as --seed seeds it
        return say(ok);
    }
    if (w[0] == "set")
        return handleSet(w, ok, m_devices[sensor], m_climates[sensor]);
    if (w[0] == "noise") {
        long long rate = 0;
        if (w.size() != 2 || !parseInt(w[1], rate) || rate < 0 || rate > kMaxNoiseRate)
            return fail("usage: noise <bytes per second, 0 to " + std::to_string(kMaxNoiseRate) + ">");
        setNoise(rate);
        return say(ok);
    }
    // The commands below take no arguments, so any extra word makes the line unknown.
    if (w.size() != 1)
        return fail("unknown command " + command);
    if (w[0] == "close-line") {
        closeLine();
        return say(ok);
    }
    if (w[0] == "reopen-line") {
        // Does nothing if the line is closed already. If opening then fails, the simulator keeps
        // running without a line and the command can be tried again.
        closeLine();
        std::string error;
        if (!openLine(error))
            return fail(error);
        return say(ok);
    }
    if (w[0] == "stats") {
        say(statsJson());
        return say(ok);
    }
    if (w[0] == "quit") {
        // run() finishes the current round before it sees the flag.
        m_quit = true;
        return say(ok);
    }
    fail("unknown command " + command);
}

// Each value is checked in full before anything is changed, so an ERR leaves the sensor as it was.
// Values set here take the same ranges as those on the command line or, for the address, in a
// register write.
void Simulator::handleSet(const std::vector<std::string> &w, const std::string &ok, Device &device,
                          Climate &climate)
{
    auto fail = [this](const std::string &reason) { say("ERR " + reason); };
    if (w.size() != 3)
        return fail("usage: set temp|hum|address|cal-temp|cal-hum <value>");
    double reading = 0.0;
    long long n = 0;
    if (w[1] == "temp" || w[1] == "hum") {
        if (!parseDouble(w[2], reading) || !fitsRegister(reading))
            return fail("bad value " + w[2]);
        if (w[1] == "temp")
            climate.setTemperature(reading);
        else
            climate.setHumidity(reading);
        return say(ok);
    }
    if (w[1] == "address") {
        if (!parseInt(w[2], n) || n < 1 || n > 247)
            return fail("bad address " + w[2]);
        // Takes effect at once, unlike a write over the bus, which waits for its reply to be sent.
        device.address = static_cast<std::uint8_t>(n);
        return say(ok);
    }
    if (w[1] == "cal-temp" || w[1] == "cal-hum") {
        if (!parseInt(w[2], n) || n < -32768 || n > 32767)
            return fail("bad calibration " + w[2]);
        (w[1] == "cal-temp" ? device.tempCalibration : device.humCalibration) =
            static_cast<std::int16_t>(n);
        return say(ok);
    }
    return fail("unknown setting " + w[1]);
}

std::string Simulator::statsJson() const
{
    auto field = [](const char *name, long long value) {
        return std::string("\"") + name + "\": " + std::to_string(value);
    };
    // The first sensor's fields at the top, as with one sensor; all in "sensors".
    auto sensorFields = [&](std::size_t i) {
        const Device &d = m_devices[i];
        // Uses peek() where endFrame uses readingsAt(), as asking for statistics is not a reading
        // by the master. The register values include the calibration.
        const Readings r = m_climates[i].peek();
        return field("address", d.address) + ", " + field("cal_temp", d.tempCalibration) + ", "
            + field("cal_hum", d.humCalibration) + ", "
            + field("temp_reg", temperatureRegister(d, r)) + ", "
            + field("hum_reg", humidityRegister(d, r));
    };
    std::string sensors;
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        sensors += (i ? ", {" : "{") + sensorFields(i) + "}";
    // Joins the standing faults with "+"; one-time faults still waiting are not shown.
    std::string faults;
    for (const Fault &f : m_faults)
        faults += (faults.empty() ? "" : "+") + f.text;
    return "{" + field("rx", m_counters.frames) + ", " + field("rx_bad_crc", m_counters.badCrc)
        + ", " + field("ignored", m_counters.ignored) + ", " + field("tx", m_counters.replies)
        + ", " + field("exceptions", m_counters.exceptions) + ", "
        + field("noreply", m_counters.withheld) + ", " + field("faulted", m_counters.faulted) + ", "
        + field("line_closes", m_counters.lineCloses) + ", "
        + field("noise_bytes", m_counters.noiseBytes) + ", "
        + field("wrong_rate", m_counters.wrongRate) + ", "
        + field("collisions", m_counters.collisions) + ", " + sensorFields(0) + ", \"sensors\": ["
        + sensors + "], \"line\": \""
        + (m_line.isOpen() ? "open" : "closed") + "\", \"path\": " + jsonString(m_line.devicePath())
        + ", \"faults\": " + jsonString(faults.empty() ? "none" : faults) + "}";
}

// Flushes each line because stdout is fully buffered when it is a pipe, and a program waiting for
// READY or OK would otherwise not see it.
void Simulator::say(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace sim
