// The simulated sensor seen from the bus: whole frames through its pty,
// replies compared with frames written out by hand (CRCs from an independent
// CRC-16/MODBUS), faults, line closing, commands and the log.

#include "Pty.h"
#include "SimProcess.h"
#include "Termios2.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <csignal>

namespace {

// Runs the simulator as a child process and talks to it as a bus master would, writing request
// frames to the pty and comparing the bytes that come back. Commands go in through its stdin, and
// its JSON log serves both as a result to check and as the signal that a frame was heard or a
// reply is complete. Apart from the tests of an existing tty and of bad command lines, the tests
// start it through SimProcess, and ready() has to succeed before anything is exchanged. No
// simulator is shared between tests, so faults, addresses and calibration cannot leak from one to
// the next.
const QStringList kFixed{"--no-drift", "--temp", "25.62", "--hum", "50"};
// Asks address 1 for two registers from register 0. The reply holds hundredths: 0A 02 is 2562 for
// 25.62 degrees and 13 88 is 5000 for 50 %, the set points in kFixed.
const QByteArray kQuery = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");
const QByteArray kQueryReply = QByteArray::fromHex("01 03 04 0A 02 13 88 55 7D");

// True when the reply's last two bytes are its CRC: checked here by hand, so
// the test does not lean on the CRC the simulator shares with the tool.
bool crcMatches(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    // The bitwise form of the CRC: start at FFFF, take each byte into the low end, then shift
    // right eight times, applying A001 whenever a 1 falls out.
    quint16 crc = 0xFFFF;
    for (int i = 0; i < frame.size() - 2; ++i) {
        crc ^= quint8(frame[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    // The low byte travels first: a frame ending in 55 7D carries the CRC 7D55.
    return quint8(frame[frame.size() - 2]) == (crc & 0xFF) && quint8(frame[frame.size() - 1]) == (crc >> 8);
}

// "01 ?? 03": hex pairs, "??" for a byte of any value.
bool matchesPattern(const QByteArray &bytes, const QByteArray &pattern)
{
    // One pair per byte, separated by single spaces; a doubled space would count as an extra pair
    // and fail the size check.
    const QList<QByteArray> pairs = pattern.split(' ');
    if (bytes.size() != pairs.size())
        return false;
    for (int i = 0; i < bytes.size(); ++i) {
        if (pairs[i] != "??" && QByteArray::fromHex(pairs[i]).at(0) != bytes[i])
            return false;
    }
    return true;
}

// Sets the client's end of the pty to `baud` as a master does: through a B
// constant where there is one, else through termios2 (BOTHER), as 14400 needs.
bool setRate(int fd, int baud, bool termios2)
{
    if (!termios2) {
        termios tio{};
        // Every rate other than 4800 and 9600 ends up as B19200 here, so a caller wanting 14400
        // must pass termios2 = true.
        const speed_t speed = baud == 4800 ? B4800 : baud == 9600 ? B9600 : B19200;
        return ::tcgetattr(fd, &tio) == 0 && ::cfsetspeed(&tio, speed) == 0
            && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    // Reads the settings first and changes only the rate, which keeps the raw mode that
    // openClient() set.
    sim::KernelTermios2 tio{};
    if (!sim::getTermios2(fd, tio))
        return false;
    // The rate bits have to be cleared before the new value goes in, since leftovers would combine
    // with it into another code. With kOtherRate set, the numbers in ispeed and ospeed count.
    tio.cflag = (tio.cflag & ~sim::kRateBits) | sim::kOtherRate;
    tio.ispeed = tio.ospeed = speed_t(baud);
    return sim::setTermios2(fd, tio);
}

// One temperature and one humidity for three sensors: address 1 gets 25.62 / 50, address 7 gets
// 26.62 / 51 and address 12 gets 27.62 / 52.
const QStringList kBus{"--no-drift", "--address", "1,7,12", "--temp", "25.62", "--hum", "50"};

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data fills the table for
// the slot of the same name. Where a row's name is itself the request, command or fault, the test
// reads it back with currentDataTag(), so renaming such a row changes what is sent.
class TstSensorSim : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The request's hex text becomes the row's name, so a failure shows the frame that caused
        // it.
        auto row = [](const char *request, const char *reply) {
            QTest::newRow(request) << QByteArray::fromHex(reply);
        };
        row("01 03 00 00 00 02 C4 0B", "01 03 04 0A 02 13 88 55 7D");
        // Function 04 reads the same two values as function 03; only the function byte and the CRC
        // differ.
        row("01 04 00 00 00 02 71 CB", "01 04 04 0A 02 13 88 54 CA");
        row("01 03 00 00 00 01 84 0A", "01 03 02 0A 02 3F 25");
        row("01 03 00 01 00 01 D5 CA", "01 03 02 13 88 B5 12");
        // The service address is answered from the sensor's own address.
        row("FA 25 02 00 00 01 99 FE", "01 25 02 00 01 72 CC");
        row("FA 03 00 00 00 02 D1 80", "01 03 04 0A 02 13 88 55 7D");
        // Register 2 does not exist, alone or as the third of three.
        row("01 03 00 02 00 01 25 CA", "01 83 02 C0 F1");
        // A range that runs past the last register is refused whole, with no partial data. An
        // exception reply carries the function with its top bit set, so 03 comes back as 83.
        row("01 03 00 00 00 03 05 CB", "01 83 02 C0 F1");
        // Counts of 0 and, in the next row, 126 (7E) are refused with code 03, a bad value, and
        // not with 02, a bad register, although 126 registers would also run past the end.
        row("01 03 00 00 00 00 45 CA", "01 83 03 01 31");
        row("01 03 00 00 00 7E C5 EA", "01 83 03 01 31");
        // Functions 10 and 2B are not served: code 01.
        row("01 10 00 00 00 01 02 00 05 66 53", "01 90 01 8D C0");
        row("01 2B 0E 01 00 70 77", "01 AB 01 9E F0");
        // Register 0 can be read but not written, so the write gets 02. The next row writes a
        // register that does take writes, but with address 0, and gets 03.
        row("01 06 00 00 00 05 49 C9", "01 86 02 C3 A1");
        row("01 06 0B 00 00 00 8B EE", "01 86 03 02 61");
        // The register count is missing while the CRC is right, so the frame is answered with an
        // exception; a frame with a bad CRC would get silence.
        row("01 03 00 00 F1 D8", "01 83 03 01 31");
    }
    void replies()
    {
        QFETCH(QByteArray, reply);
        const QByteArray request = QByteArray::fromHex(QTest::currentDataTag());
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        QCOMPARE(sim.exchange(request).toHex(' '), reply.toHex(' '));
        // Nothing was changed by the request: the query still reads the same.
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
    }

    // Three sensors on one bus, each at its own address with its own
    // readings (one set point given: 25.62 / 50 plus 1 per sensor).
    void severalSensorsShareTheBus_data()
    {
        QTest::addColumn<QByteArray>("reply");
        auto row = [](const char *request, const char *reply) {
            QTest::newRow(request) << QByteArray::fromHex(reply);
        };
        row("01 03 00 00 00 02 C4 0B", "01 03 04 0A 02 13 88 55 7D");
        // 0A 66 is 2662 and 13 EC is 5100, one degree and one percent above the first sensor.
        // Address 12 in the next row is one more of each: 2762 and 5200.
        row("07 03 00 00 00 02 C4 6D", "07 03 04 0A 66 13 EC 73 49");
        row("0C 03 00 00 00 02 C5 16", "0C 03 04 0A CA 14 50 0A 29");
        // All answer 250 at once. The line is a wired-AND of their frames:
        // the bytes they agree on survive, the address and the CRC do not.
        row("FA 25 02 00 00 01 99 FE", "00 25 02 00 00 12 C8");
        // Worked through: the addresses 01, 07 and 0C have no bit in common, giving 00. The
        // temperatures 0A 02, 0A 66 and 0A CA leave 0A 02, and the humidities 13 88, 13 EC and 14
        // 50 leave 10 00.
        row("FA 03 00 00 00 02 D1 80", "00 03 04 0A 02 10 00 00 09");
    }
    void severalSensorsShareTheBus()
    {
        QFETCH(QByteArray, reply);
        const QByteArray request = QByteArray::fromHex(QTest::currentDataTag());
        SimProcess sim(kBus);
        QVERIFY(sim.ready());
        const QByteArray got = sim.exchange(request);
        QCOMPARE(got.toHex(' '), reply.toHex(' '));
        // The cast matters where char is signed: there the byte FA is -6 and would never equal the
        // int 250. Only the requests to 250 make the sensors talk over each other and spoil the
        // CRC.
        QCOMPARE(crcMatches(got), request[0] != char(0xFA));
        // No sensor at 9: nothing answers, and the bus goes on.
        const QByteArray atNine = QByteArray::fromHex("09 03 00 00 00 02 C5 43");
        QCOMPARE(sim.sendUnanswered(atNine, kQuery).toHex(' '), kQueryReply.toHex(' '));
        // stats prints two lines, the JSON object and then its OK. Both are read here, since a
        // line left behind would be taken for the answer to the next command.
        sim.process().write("stats\n");
        const QJsonObject stats = QJsonDocument::fromJson(sim.nextLine()).object();
        QCOMPARE(sim.nextLine(), QByteArray("OK stats"));
        QCOMPARE(stats.value("collisions").toInt(), request[0] == char(0xFA) ? 1 : 0);
        // Just the frame to address 9 counts as ignored; the row's own request and the two
        // readings by kQuery were answered.
        QCOMPARE(stats.value("ignored").toInt(), 1);
        QCOMPARE(stats.value("sensors").toArray().size(), 3);
    }

    // Settings of one sensor of several: `at <address> set ...`; the others
    // keep theirs, and an address change at 250 reaches them all.
    void oneSensorOfSeveralIsSet()
    {
        SimProcess sim(kBus);
        QVERIFY(sim.ready());
        QCOMPARE(sim.command("at 7 set temp 30"), QByteArray("OK at 7 set temp 30"));
        // No sensor has address 8, and in the next line noise is a command for the whole line,
        // which cannot be aimed at one sensor.
        QVERIFY(sim.command("at 8 set temp 30").startsWith("ERR "));
        QVERIFY(sim.command("at 7 noise 5").startsWith("ERR "));
        // 30 degrees is 3000, 0B B8 on the wire. The expected text is lower case because toHex()
        // writes it so, while the simulator's log uses upper case.
        QCOMPARE(sim.exchange(QByteArray::fromHex("07 03 00 00 00 01 84 6C")).toHex(' '),
                 QByteArray("07 03 02 0b b8 37 06"));
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
        sim.process().write("stats\n");
        const QJsonArray sensors = QJsonDocument::fromJson(sim.nextLine()).object().value("sensors").toArray();
        QCOMPARE(sim.nextLine(), QByteArray("OK stats"));
        QCOMPARE(sensors.size(), 3);
        QCOMPARE(sensors[1].toObject().value("address").toInt(), 7);
        QCOMPARE(sensors[1].toObject().value("temp_reg").toInt(), 3000);
        // Still 27.62 degrees: the third sensor's derived set point did not follow the change at
        // address 7.
        QCOMPARE(sensors[2].toObject().value("temp_reg").toInt(), 2762);

        // Every sensor takes address 2 (the echoes collide); then 2 is shared.
        const QByteArray change = QByteArray::fromHex("FA 06 0B 00 00 02 1F A4");
        // The echoes start with 01, 07 and 0C, so their overlap cannot carry a valid CRC.
        QVERIFY(!crcMatches(sim.exchange(change)));
        const QByteArray atTwo = QByteArray::fromHex("02 03 00 00 00 02 C4 38");
        // Now all three send address 2, but their temperatures are 2562, 3000 and 2762, so the
        // frames still differ and the CRC is lost again.
        QVERIFY(!crcMatches(sim.exchange(atTwo)));
        // Address 1 is vacant after the change. Nine bytes are one merged reply to the probe; an
        // answer to kQuery as well would make it longer.
        QCOMPARE(sim.sendUnanswered(kQuery, atTwo).size(), 9);
    }

    // With --check-rate the sensors hear a frame only when the master has set
    // the line to their rate; 14400 has no B constant and reads back through
    // termios2.
    void answersOnlyAtItsRate_data()
    {
        QTest::addColumn<int>("simRate");
        QTest::addColumn<int>("lineRate");
        QTest::addColumn<bool>("termios2");
        QTest::newRow("9600 at 9600") << 9600 << 9600 << false;
        QTest::newRow("9600 at 19200") << 9600 << 19200 << false;
        QTest::newRow("9600 at 4800") << 9600 << 4800 << false;
        // Neither rate is a multiple of the other here, and this one can be set through termios2
        // only.
        QTest::newRow("9600 at 14400") << 9600 << 14400 << true;
        QTest::newRow("14400 at 14400") << 14400 << 14400 << true;
        QTest::newRow("14400 at 9600") << 14400 << 9600 << false;
        // A rate that has a B constant but is set as a plain number must be recognised as the same
        // rate.
        QTest::newRow("19200 as termios2 sets it") << 19200 << 19200 << true;
    }
    void answersOnlyAtItsRate()
    {
        QFETCH(int, simRate);
        QFETCH(int, lineRate);
        QFETCH(bool, termios2);
        SimProcess sim(kFixed + QStringList{"--baud", QString::number(simRate), "--check-rate"});
        QVERIFY(sim.ready());
        QVERIFY(setRate(sim.client(), lineRate, termios2));
        if (simRate == lineRate) {
            QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
        } else {
            // exchange() would wait about ten seconds for a reply that never comes, and a probe
            // would go unheard at this rate too. So the test waits for the log to show the frame,
            // allows 50 ms for a wrong reply and then looks for bytes.
            const int before = sim.count("rx");
            QVERIFY(sim.write(kQuery));
            QTRY_COMPARE_WITH_TIMEOUT(sim.count("rx"), before + 1, 10000);
            QTest::qWait(50);
            QCOMPARE(sim.readAvailable(), QByteArray());
        }
        const QJsonObject rx = sim.events("rx").last();
        // The log gives the rate found on the line, not the one the sensors were started with, and
        // records frames the sensors did not hear.
        QCOMPARE(rx.value("rate").toInt(), lineRate);
        QCOMPARE(rx.value("heard").toBool(), simRate == lineRate);
        // The pty keeps the rate set last: set right, the query is answered.
        QVERIFY(setRate(sim.client(), simRate, termios2 || simRate == 14400));
        // Succeeds for 14400 as well because the line before picks termios2 for that rate,
        // whichever way the row set the line at first.
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
    }

    void calibrationIsStoredAndServed()
    {
        SimProcess sim({"--no-drift", "--temp", "25.62", "--hum", "50"});
        QVERIFY(sim.ready());
        // Echoes of the writes to address 250, carrying the sensor's address.
        QCOMPARE(sim.exchange(QByteArray::fromHex("FA 06 0A 00 FF B0 DF DD")).toHex(' '),
                 QByteArray("01 06 0a 00 ff b0 ca 56"));
        // Offsets are in hundredths like the readings: 00 C8 is +200, or 2 %, and FF B0 above is
        // -80 in two's complement, or -0.80 degrees.
        QCOMPARE(sim.exchange(QByteArray::fromHex("FA 06 0A 02 00 C8 3F CF")).toHex(' '),
                 QByteArray("01 06 0a 02 00 c8 2a 44"));
        // 2562 - 80 = 2482 (09 B2), 5000 + 200 = 5200 (14 50).
        QCOMPARE(sim.exchange(kQuery).toHex(' '), QByteArray("01 03 04 09 b2 14 50 56 b4"));
        // Below zero: -2.00 degrees is -200, with -80 it is -280, FE E8 on the wire.
        QCOMPARE(sim.command("set temp -2"), QByteArray("OK set temp -2"));
        // The humidity still reads 14 50: a new temperature set point leaves both stored offsets
        // in force.
        QCOMPARE(sim.exchange(kQuery).toHex(' '), QByteArray("01 03 04 fe e8 14 50 44 d3"));
    }

    // Drifting by a fixed step, a reseeded sensor serves its readings again.
    void reseedRepeatsTheReadings()
    {
        // The queries fall at uneven real times, so the readings can repeat only because the drift
        // moves by a fixed step and not by elapsed time.
        SimProcess sim({"--seed", "4", "--drift-step", "0.05"});
        QVERIFY(sim.ready());
        QList<QByteArray> first;
        for (int i = 0; i < 6; ++i)
            first << sim.exchange(kQuery).toHex(' ');
        // Without some movement in the first series, the repeat below would prove nothing.
        QVERIFY(first.back() != first.front());
        QCOMPARE(sim.command("reseed 4"), QByteArray("OK reseed 4"));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(sim.exchange(kQuery).toHex(' '), first[i]);
    }

    void addressChangeTakesEffectAfterTheEcho()
    {
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        const QByteArray change = QByteArray::fromHex("01 06 0B 00 00 02 0A 2F");
        // The echo equals the request byte for byte, so it still comes from address 1, though it
        // confirms address 2.
        QCOMPARE(sim.exchange(change).toHex(' '), change.toHex(' '));
        const QByteArray atTwo = QByteArray::fromHex("02 03 00 00 00 02 C4 38");
        const QByteArray fromTwo = QByteArray::fromHex("02 03 04 0A 02 13 88 66 7D");
        // One call shows both halves of the change: silence at the old address and a reply at the
        // new one.
        QCOMPARE(sim.sendUnanswered(kQuery, atTwo).toHex(' '), fromTwo.toHex(' '));
        // The service address finds the sensor wherever it is; its reply starts with 02 and gives
        // 2 as the value.
        QCOMPARE(sim.exchange(QByteArray::fromHex("FA 25 02 00 00 01 99 FE")).toHex(' '),
                 QByteArray("02 25 02 00 02 76 cd"));
    }

    void unansweredFrames_data()
    {
        QTest::addColumn<bool>("crcOk");
        QTest::newRow("02 03 00 00 00 02 C4 38") << true;  // another sensor's address
        QTest::newRow("00 03 00 00 00 02 C5 DA") << true;  // broadcast: no reply
        QTest::newRow("01 03 00 00 00 02 C4 0C") << false; // bad CRC
        QTest::newRow("01 03 00 00 00 02") << false;       // CRC missing
        QTest::newRow("01") << false;
    }
    void unansweredFrames()
    {
        QFETCH(bool, crcOk);
        const QByteArray frame = QByteArray::fromHex(QTest::currentDataTag());
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        QCOMPARE(sim.sendUnanswered(frame, kQuery).toHex(' '), kQueryReply.toHex(' '));
        const QList<QJsonObject> rx = sim.events("rx");
        // One entry for the frame and one for the probe: even a frame that cannot be answered is
        // logged as received, with its bytes as they came.
        QCOMPARE(rx.size(), 2);
        QCOMPARE(rx[0].value("hex").toString(), QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(rx[0].value("crc_ok").toBool(), crcOk);
        // The one reply belongs to the probe.
        QCOMPARE(sim.count("tx"), 1);
    }

    // The silence of 3.5 characters ends a frame; at 50 baud that is 0.77 s, so
    // two writes right after each other are one frame.
    void framesEndAtTheSilence()
    {
        SimProcess sim({"--no-drift", "--temp", "25.62", "--hum", "50", "--baud", "50"});
        QVERIFY(sim.ready());
        // Two separate writes are the point here, so exchange(), which sends its request in one
        // piece, does not fit.
        QVERIFY(sim.write(kQuery.left(3)));
        QVERIFY(sim.write(kQuery.mid(3)));
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("tx"), 1, 10000);
        QCOMPARE(sim.readAvailable().toHex(' '), kQueryReply.toHex(' '));

        // Halves with the silence between them are two broken frames.
        SimProcess fast(kFixed);
        QVERIFY(fast.ready());
        // sendUnanswered() holds the second half back until the first is logged, and thus until
        // the silence has ended that frame. No reply comes for either half, so its inner
        // exchange() runs out its wait of 1000 times 10 ms before it returns empty.
        QCOMPARE(fast.sendUnanswered(kQuery.left(4), kQuery.mid(4)), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(fast.count("rx"), 2, 10000);
        const QList<QJsonObject> rx = fast.events("rx");
        QCOMPARE(rx[0].value("hex").toString(), QString("01 03 00 00"));
        QCOMPARE(rx[1].value("hex").toString(), QString("00 02 C4 0B"));
        // Two broken frames leave nothing behind that could spoil the next whole one.
        QCOMPARE(fast.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
    }

    // Each row's name is the fault as it is typed after fault-once, with its parameters after
    // colons. The pattern covers all bytes that come back, including junk and echo.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QString>("crc");     // "ok", "bad", or "any" where garbage ends the reply
        QTest::addColumn<double>("minSpan");  // seconds between first and last byte, at least
        QTest::addColumn<double>("minDelay"); // seconds from the request's end to the reply, at least
        const QByteArray whole("01 03 04 0A 02 13 88 55 7D");
        QTest::newRow("bad-crc") << QByteArray("01 03 04 0A 02 13 88 ?? ??") << "bad" << 0.0 << 0.0;
        // Without a number the last three of the nine bytes are cut. The next row asks for 20,
        // more than there are, and one byte still goes out.
        QTest::newRow("short") << QByteArray("01 03 04 0A 02 13") << "bad" << 0.0 << 0.0;
        QTest::newRow("short:20") << QByteArray("01") << "bad" << 0.0 << 0.0;
        // The fault replaces the readings before the CRC is made, so the frame is valid and only
        // its values tell of the error. Wrong-address replies are likewise valid frames.
        QTest::newRow("error-reading") << QByteArray("01 03 04 FF FF FF FF FB A7") << "ok" << 0.0 << 0.0;
        QTest::newRow("wrong-address") << QByteArray("02 03 04 0A 02 13 88 66 7D") << "ok" << 0.0 << 0.0;
        QTest::newRow("wrong-address:9") << QByteArray("09 03 04 0A 02 13 88 DC BD") << "ok" << 0.0 << 0.0;
        QTest::newRow("exception:4") << QByteArray("01 83 04 40 F3") << "ok" << 0.0 << 0.0;
        QTest::newRow("junk-lead:3") << "?? ?? ?? " + whole << "any" << 0.0 << 0.0;
        QTest::newRow("junk-trail:2") << whole + " ?? ??" << "any" << 0.0 << 0.0;
        QTest::newRow("delay:150") << whole << "ok" << 0.0 << 0.15;
        // Three parts have two pauses of 60 ms between them, 0.12 s from first to last byte. In
        // the next row nine bytes have eight gaps of 10 ms, 0.08 s.
        QTest::newRow("split:3:60") << whole << "ok" << 0.12 << 0.0;
        QTest::newRow("bytewise:10") << whole << "ok" << 0.08 << 0.0;
        QTest::newRow("gap:100") << whole << "ok" << 0.1 << 0.0;
        // The request's own bytes come back ahead of the reply.
        QTest::newRow("echo") << "01 03 00 00 00 02 C4 0B " + whole << "any" << 0.0 << 0.0;
    }
    void faults()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QString, crc);
        QFETCH(double, minSpan);
        QFETCH(double, minDelay);
        const QByteArray fault = QTest::currentDataTag();
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        // command() returns after the OK has arrived, so the fault is in place before the query
        // goes out.
        QCOMPARE(sim.command("fault-once " + fault), "OK fault-once " + fault);
        const QByteArray got = sim.exchange(kQuery);
        QVERIFY2(matchesPattern(got, pattern), got.toHex(' ').constData());
        // Decided over everything received. With junk or an echo around the reply, the last two
        // bytes checked against all the others say nothing, hence "any".
        if (crc != "any")
            QCOMPARE(crcMatches(got), crc == "ok");

        const QList<QJsonObject> tx = sim.events("tx");
        QCOMPARE(tx.size(), 1);
        // The log has the fault's bare name and its full text separately: "split" and
        // "split:3:60".
        QCOMPARE(tx[0].value("fault").toString(), QString::fromLatin1(fault.split(':').first()));
        QCOMPARE(tx[0].value("fault_text").toString(), QString::fromLatin1(fault));
        // Logged bytes are those put on the line, faults included, not the reply as it was before
        // the fault.
        QCOMPARE(tx[0].value("hex").toString().toLatin1(), got.toHex(' ').toUpper());
        // Lower bounds the simulator's own schedule guarantees; the log rounds to 1 us.
        const double slack = 2e-6;
        // Only lower bounds are checked, since a busy machine can stretch the pauses but not
        // shorten them.
        QVERIFY(tx[0].value("t_end").toDouble() - tx[0].value("t").toDouble() >= minSpan - slack);
        QVERIFY(tx[0].value("t").toDouble() - sim.events("rx")[0].value("t_end").toDouble()
                >= minDelay - slack);

        // A fault for once is gone with its reply.
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
        // Index 1 is the second reply; the log keeps the order of sending.
        QCOMPARE(sim.events("tx")[1].value("fault").toString(), QString("none"));
    }

    // --paced: one character (11 bits) per byte at --baud; at 1200 baud the
    // eight gaps of a 9-byte reply take 73 ms, where unpaced it is one write.
    void pacedRepliesTakeACharacterPerByte()
    {
        SimProcess sim(kFixed + QStringList{"--baud", "1200", "--paced"});
        QVERIFY(sim.ready());
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
        const QJsonObject tx = sim.events("tx").first();
        // Counted from the first byte to the last, so nine bytes give eight character times: 8 *
        // 11 / 1200 = 0.073 s.
        QVERIFY(tx.value("t_end").toDouble() - tx.value("t").toDouble() >= 8 * 11.0 / 1200 - 2e-6);
    }

    // Noise: random bytes on the line until `noise 0`; the log and the stats
    // count every byte, and none comes after the stop.
    void noiseRunsUntilStopped()
    {
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        QCOMPARE(sim.command("noise 5000"), QByteArray("OK noise 5000"));
        QByteArray got;
        // The macro evaluates its condition again and again, so each read has to add to got; bytes
        // taken from the pty cannot be read a second time.
        QTRY_VERIFY_WITH_TIMEOUT((got += sim.readAvailable()).size() >= 500, 10000);
        QCOMPARE(sim.command("noise 0"), QByteArray("OK noise 0"));
        // Picks up what was written between the last read and the stop; without it the total below
        // would fall short.
        got += sim.readAvailable();
        const QList<QJsonObject> noise = sim.events("noise");
        QCOMPARE(noise.size(), 2);
        QCOMPARE(noise[0].value("rate").toInt(), 5000);
        QCOMPARE(noise[1].value("rate").toInt(), 0);
        // The entry for the stop carries the total number of bytes sent, which must be what the
        // client received.
        QCOMPARE(noise[1].value("bytes").toInt(), got.size());
        QTest::qWait(100);
        QCOMPARE(sim.readAvailable().size(), 0);
        // Still the sensor: the query is answered, alone.
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
    }

    void persistentFaultsStayUntilNone()
    {
        // The fault is given on the command line here, so it is active from the first reply
        // without any command.
        SimProcess sim({"--no-drift", "--temp", "25.62", "--hum", "50", "--fault", "error-reading"});
        QVERIFY(sim.ready());
        const QByteArray errorReply = QByteArray::fromHex("01 03 04 FF FF FF FF FB A7");
        QCOMPARE(sim.exchange(kQuery).toHex(' '), errorReply.toHex(' '));
        QCOMPARE(sim.command("fault wrong-address:9"), QByteArray("OK fault wrong-address:9"));
        // Both now: error readings from address 9.
        const QByteArray both = QByteArray::fromHex("09 03 04 FF FF FF FF 72 67");
        // Checks the frame written out above before it is used as the expected reply.
        QVERIFY(crcMatches(both));
        QCOMPARE(sim.exchange(kQuery).toHex(' '), both.toHex(' '));
        // Asked twice because a fault meant for one reply would be gone by now.
        QCOMPARE(sim.exchange(kQuery).toHex(' '), both.toHex(' '));
        // Active faults are joined by a plus sign, without their parameters.
        QCOMPARE(sim.events("tx").last().value("fault").toString(), QString("error-reading+wrong-address"));
        QCOMPARE(sim.command("fault none"), QByteArray("OK fault none"));
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
    }

    void silentFaultWithholdsTheReply()
    {
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        QCOMPARE(sim.command("fault-once silent"), QByteArray("OK fault-once silent"));
        // The probe is the same query: its reply must come once, not twice.
        QCOMPARE(sim.sendUnanswered(kQuery, kQuery).toHex(' '), kQueryReply.toHex(' '));
        // A withheld reply gets an entry of its own kind, so the number of "tx" entries stays the
        // number of replies sent.
        const QList<QJsonObject> withheld = sim.events("noreply");
        QCOMPARE(withheld.size(), 1);
        QCOMPARE(withheld[0].value("fault").toString(), QString("silent"));
        // A silenced address change is lost with its reply.
        QCOMPARE(sim.command("fault-once silent"), QByteArray("OK fault-once silent"));
        // The address changes after the echo, and here there is no echo; the probe to address 1 is
        // therefore still answered.
        QCOMPARE(sim.sendUnanswered(QByteArray::fromHex("01 06 0B 00 00 02 0A 2F"), kQuery).toHex(' '),
                 kQueryReply.toHex(' '));
    }

    void closeAndReopenTheLine_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("command") << QByteArray("close-line");
        QTest::newRow("fault") << QByteArray("fault-once close-line");
    }
    void closeAndReopenTheLine()
    {
        QFETCH(QByteArray, how);
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        QCOMPARE(sim.command(how), "OK " + how);
        // As a fault, the closing waits for a request to act on, whereas the command closes the
        // line at once. Plain write() is used because no reply is expected.
        if (how.startsWith("fault"))
            QVERIFY(sim.write(kQuery));

        // The far end goes away: the client's end hangs up.
        pollfd pfd{sim.client(), POLLIN, 0};
        // poll() reports POLLHUP without being asked for it. Its time-out is 0 so that the waiting
        // is done by the macro, which keeps Qt's events running.
        QTRY_VERIFY_WITH_TIMEOUT(::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLHUP), 10000);
        // The first entry is the opening at the start, the second the closing.
        QTRY_COMPARE_WITH_TIMEOUT(sim.events("line").size(), 2, 10000);
        QCOMPARE(sim.events("line").last().value("state").toString(), QString("closed"));
        // The link stays in place although what it pointed to is gone; isSymLink() looks at the
        // link itself and so sees a dangling one.
        QVERIFY(QFileInfo(sim.linkPath()).isSymLink());

        sim.process().write("reopen-line\n");
        // Reopening prints a READY line ahead of its OK, so the two are read one by one.
        const QByteArray ready = sim.nextLine();
        QVERIFY2(ready.startsWith("READY /dev/"), ready.constData());
        QCOMPARE(sim.nextLine(), QByteArray("OK reopen-line"));
        // mid(6) drops "READY " and leaves the path. The new pty may have another name, and the
        // link has to lead to it.
        QCOMPARE(QFileInfo(sim.linkPath()).symLinkTarget(), QString::fromLatin1(ready.mid(6)));
        const QJsonObject reopened = sim.events("line").last();
        QCOMPARE(reopened.value("state").toString(), QString("open"));
        QCOMPARE(reopened.value("path").toString(), QString::fromLatin1(ready.mid(6)));

        // The old descriptor stays hung up, so the client must open the line again through the
        // link.
        QVERIFY(sim.openClient());
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
    }

    // Random faults for soaks: each reply is whole or faulted by one of the
    // mix, and the same seed gives the same run.
    void faultRateDrawsFromTheMix()
    {
        // About half the replies are to be faulted, by either kind in the mix. The fixed seed
        // makes the draws, and so the result of this test, repeatable.
        const QStringList args = kFixed + QStringList{"--seed", "7", "--fault-rate", "0.5",
                                                      "--fault-mix", "exception:4,error-reading"};
        const QByteArray exceptionReply = QByteArray::fromHex("01 83 04 40 F3");
        const QByteArray errorReply = QByteArray::fromHex("01 03 04 FF FF FF FF FB A7");
        QStringList runs[2];
        // A new process for each run, since a running one has already used up part of its random
        // series.
        for (QStringList &faults : runs) {
            SimProcess sim(args);
            QVERIFY(sim.ready());
            for (int i = 0; i < 30; ++i) {
                const QByteArray got = sim.exchange(kQuery);
                // Which fault was drawn is known only from the log; the bytes received are then
                // held against that entry.
                const QString fault = sim.events("tx").last().value("fault").toString();
                const QByteArray expected = fault == "exception" ? exceptionReply
                    : fault == "error-reading"                   ? errorReply
                                                                 : kQueryReply;
                QVERIFY2(fault == "none" || fault == "exception" || fault == "error-reading",
                         qPrintable(fault));
                QCOMPARE(got.toHex(' '), expected.toHex(' '));
                faults.append(fault);
            }
        }
        QCOMPARE(runs[0], runs[1]);
        // Makes sure that the 30 replies covered all three outcomes; otherwise equal runs could be
        // runs without a fault.
        for (const char *fault : {"none", "exception", "error-reading"})
            QVERIFY2(runs[0].contains(fault), fault);
    }

    // With --tty the simulator answers on a tty that exists already.
    void answersOnAnExistingTty()
    {
        Pty pty;
        if (!pty.isValid())
            QSKIP("no pseudo-terminal available");
        QTemporaryDir dir;
        QProcess process;
        // Started by hand because SimProcess always passes --link, and the simulator accepts
        // either that or --tty.
        process.start(QStringLiteral(SENSOR_SIM_PATH),
                      QStringList{"--tty", pty.slavePath(), "--log", dir.filePath("log")} + kFixed);
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
        QCOMPARE(process.readLine().trimmed(), "READY " + pty.slavePath().toLocal8Bit());
        QVERIFY(pty.write(kQuery));
        QByteArray got;
        // The log is not consulted here, so the number of bytes tells when the reply is complete.
        QTRY_COMPARE_WITH_TIMEOUT((got += pty.readAvailable()).size(), kQueryReply.size(), 10000);
        QCOMPARE(got.toHex(' '), kQueryReply.toHex(' '));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        // Ending on terminate(), which sends SIGTERM, counts as a regular exit.
        QCOMPARE(process.exitCode(), 0);
    }

    void commandErrors_data()
    {
        QTest::addColumn<QByteArray>("command");
        // Covers unknown names, missing or unreadable numbers and values out of range. 700 degrees
        // would be 70000 hundredths, more than a 16-bit register holds, and "fault-once none" is
        // refused although "fault none" is a command.
        for (const char *command : {"fault nosuch", "fault delay", "fault delay:abc", "fault split:1:5",
                                    "fault exception:0", "fault-once none", "fault", "set temp abc",
                                    "set temp 700", "set hum", "set address 0", "set colour 3", "bogus",
                                    "noise", "noise -1", "noise 1.5", "noise 1000001", "echo", "reseed", "reseed x"})
            QTest::newRow(command) << QByteArray(command);
    }
    void commandErrors()
    {
        QFETCH(QByteArray, command);
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        const QByteArray answer = sim.command(command);
        QVERIFY2(answer.startsWith("ERR "), answer.constData());
        // Nothing changed: the sensor answers as before.
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
    }

    void statsCountWhatHappened()
    {
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
        QCOMPARE(sim.exchange(QByteArray::fromHex("01 03 00 02 00 01 25 CA")).size(), 5);
        QVERIFY(!sim.sendUnanswered(QByteArray::fromHex("01 03 00 00 00 02 C4 0C"), kQuery).isEmpty());
        sim.process().write("stats\n");
        const QJsonObject stats = QJsonDocument::fromJson(sim.nextLine()).object();
        QCOMPARE(sim.nextLine(), QByteArray("OK stats"));
        // The four frames are the query, the read of register 2, the broken frame and the probe
        // sent after it.
        QCOMPARE(stats.value("rx").toInt(), 4);
        QCOMPARE(stats.value("rx_bad_crc").toInt(), 1);
        // All but the broken frame were answered, and the exception counts as a reply too.
        QCOMPARE(stats.value("tx").toInt(), 3);
        QCOMPARE(stats.value("exceptions").toInt(), 1);
        QCOMPARE(stats.value("address").toInt(), 1);
        QCOMPARE(stats.value("line").toString(), QString("open"));
    }

    void logLinesAreJson()
    {
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
        QFile file(sim.logPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // trimmed() removes the final newline, which would otherwise give an empty last element.
        // The three lines are the opening, the request and the reply.
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        for (const QByteArray &line : lines) {
            QJsonParseError error{};
            QVERIFY2(QJsonDocument::fromJson(line, &error).isObject(), line.constData());
        }
        const QJsonObject open = sim.events("line").first();
        QCOMPARE(open.value("state").toString(), QString("open"));
        // The path in the log and the path in the READY line name the same device.
        QCOMPARE(open.value("path").toString(), sim.devicePath());
        const QJsonObject rx = sim.events("rx").first();
        QCOMPARE(rx.value("hex").toString(), QString("01 03 00 00 00 02 C4 0B"));
        QVERIFY(rx.value("crc_ok").toBool());
        const QJsonObject tx = sim.events("tx").first();
        QCOMPARE(tx.value("hex").toString(), QString("01 03 04 0A 02 13 88 55 7D"));
        QCOMPARE(tx.value("fault").toString(), QString("none"));
        QVERIFY(open.value("t").toDouble() > 0.0);
        QVERIFY(rx.value("t").toDouble() >= open.value("t").toDouble());
        // The entries share one clock: the line opens, the request arrives and ends, and only then
        // does the reply begin.
        QVERIFY(tx.value("t").toDouble() >= rx.value("t_end").toDouble());
        QVERIFY(tx.value("t_end").toDouble() >= tx.value("t").toDouble());
    }

    void outlivesStdinAndEndsOnSigterm()
    {
        SimProcess sim(kFixed);
        QVERIFY(sim.ready());
        // Closing stdin ends the commands only; the bus is served on until a signal comes.
        sim.process().closeWriteChannel();
        QCOMPARE(sim.exchange(kQuery).toHex(' '), kQueryReply.toHex(' '));
        QCOMPARE(sim.process().state(), QProcess::Running);
        ::kill(pid_t(sim.process().processId()), SIGTERM);
        QVERIFY(sim.process().waitForFinished(10000));
        // A process killed by an unhandled signal would be reported as CrashExit, so this shows
        // that SIGTERM is caught and the cleanup is run.
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process().exitCode(), 0);
        // Both checks are needed: exists() follows the link and is false for a dangling one, which
        // isSymLink() would still find.
        QVERIFY(!QFileInfo::exists(sim.linkPath()) && !QFileInfo(sim.linkPath()).isSymLink());
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no line") << QStringList{"--no-drift"};
        QTest::newRow("both lines") << QStringList{"--link", "/tmp/x", "--tty", "/dev/null"};
        QTest::newRow("address 0") << QStringList{"--link", "/tmp/x", "--address", "0"};
        // One past 247, the highest address a Modbus device can have; one bad entry refuses the
        // whole list.
        QTest::newRow("address 248 in a list") << QStringList{"--link", "/tmp/x", "--address", "1,248"};
        QTest::newRow("empty address") << QStringList{"--link", "/tmp/x", "--address", "1,,2"};
        QTest::newRow("two set points, three sensors")
            << QStringList{"--link", "/tmp/x", "--address", "1,2,3", "--temp", "20,21"};
        // 655.35 is 65535, the largest value 16 bits hold, so the first sensor would pass. The
        // second gets one more, 656.35, which no longer fits.
        QTest::newRow("set point out of range for the last sensor")
            << QStringList{"--link", "/tmp/x", "--address", "1,2", "--hum", "655.35"};
        QTest::newRow("rate check on a tty") << QStringList{"--tty", "/dev/null", "--check-rate"};
        QTest::newRow("bad fault") << QStringList{"--link", "/tmp/x", "--fault", "split:2"};
        QTest::newRow("drift step 0") << QStringList{"--link", "/tmp/x", "--drift-step", "0"};
        QTest::newRow("rate without mix") << QStringList{"--link", "/tmp/x", "--fault-rate", "0.5"};
        QTest::newRow("unknown") << QStringList{"--link", "/tmp/x", "--colour"};
    }
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        // /tmp/x only marks the place of the link; the real path lies in this test's own
        // directory.
        args.replaceInStrings("/tmp/x", dir.filePath("sensor"));
        QProcess process;
        process.start(QStringLiteral(SENSOR_SIM_PATH), args);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        // Standard output stays empty, so a program waiting for READY is not misled; the message
        // goes to standard error.
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(!process.readAllStandardError().isEmpty());
        // The arguments are refused before a link is made.
        QVERIFY(!QFileInfo(dir.filePath("sensor")).isSymLink());
    }
};

// Runs without a display but with an application object, whose event loop QProcess and the waiting
// macros rely on.
QTEST_GUILESS_MAIN(TstSensorSim)
#include "tst_sensor_sim.moc"
