// The address commands end to end: the WindowModel and the real serial line on
// one side of a pseudo-terminal, a sensor stand-in on the other.

#include "core/WindowModel.h"
#include "serial/SerialLink.h"

#include "Pty.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers the address read with its address and echoes a register write, as
// the sensor does; a write to 0x0B00 gives it its new address.
class SensorStandIn
{
public:
    explicit SensorStandIn(Pty &line) : m_line(line) {}

    // Gathers what has arrived; true once a whole request is waiting.
    bool hasRequest()
    {
        m_pending += m_line.readAvailable();
        return m_pending.size() >= 8;
    }
    // Takes the waiting request, answers it and returns it.
    QByteArray answer()
    {
        const QByteArray request = m_pending.left(8);
        m_pending.remove(0, 8);
        if (request.startsWith(QByteArray::fromHex("FA 25 02 00 00 01"))) {
            // Replies with CRCs worked out by hand for the two addresses used.
            m_line.write(QByteArray::fromHex(m_address == 5 ? "05 25 02 00 05 82 CF"
                                                            : "07 25 02 00 07 7A CE"));
        } else if (request.size() == 8 && request[1] == 0x06) {
            m_line.write(request);
            if (request[2] == 0x0B && request[3] == 0x00)
                m_address = static_cast<std::uint8_t>(request[5]);
        }
        return request;
    }

private:
    Pty &m_line;
    QByteArray m_pending;
    std::uint8_t m_address = 5;
};

} // namespace

class TstDevicePty : public QObject
{
    Q_OBJECT

private slots:
    void readChangeReadAgain()
    {
        Pty pty;
        if (!pty.isValid())
            QSKIP("no pseudo-terminal available");
        qputenv("HYGROBENCH_COM1", pty.slavePath().toLocal8Bit());
        QTemporaryDir dir;
        QFile commSet(dir.filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        commSet.write("1,9600\r\n");
        commSet.close();

        SerialLink link;
        WindowModel model(&link, commSet.fileName());
        QStringList messages;
        QString reply;
        connect(&model, &WindowModel::messageRaised, this, [&](const Message &m) { messages << m.text; });
        connect(&model, &WindowModel::replyTextChanged, this, [&](const QString &text) { reply = text; });
        Light light = Light::Red;
        connect(&model, &WindowModel::lightChanged, this, [&](Light l) { light = l; });
        model.start();
        QVERIFY2(link.isOpen(), qPrintable(link.errorString()));
        SensorStandIn sensor(pty);

        model.readAddress();
        QTRY_VERIFY_WITH_TIMEOUT(sensor.hasRequest(), 10000);
        QCOMPARE(sensor.answer(), QByteArray::fromHex("FA 25 02 00 00 01 99 FE"));
        QTRY_COMPARE_WITH_TIMEOUT(model.input(Field::StationId), QStringLiteral("5"), 10000);
        QCOMPARE(model.input(Field::CurrentAddress), QStringLiteral("5"));
        QVERIFY2(reply.startsWith(QStringLiteral(" 05 25 02 00 05 82")), qPrintable(reply));
        QCOMPARE(light, Light::Green);

        model.setInput(Field::NewAddress, QStringLiteral("7"));
        model.setInput(Field::StationId, QStringLiteral("1")); // so the echo must fill it again
        model.changeAddress();
        QTRY_VERIFY_WITH_TIMEOUT(sensor.hasRequest(), 10000);
        QCOMPARE(sensor.answer(), QByteArray::fromHex("05 06 0B 00 00 07 CB A8"));
        QTRY_COMPARE_WITH_TIMEOUT(model.input(Field::StationId), QStringLiteral("5"), 10000);
        QCOMPARE(model.input(Field::CurrentAddress), QStringLiteral("5"));

        model.readAddress();
        QTRY_VERIFY_WITH_TIMEOUT(sensor.hasRequest(), 10000);
        QCOMPARE(sensor.answer(), QByteArray::fromHex("FA 25 02 00 00 01 99 FE"));
        QTRY_COMPARE_WITH_TIMEOUT(model.input(Field::StationId), QStringLiteral("7"), 10000);
        QCOMPARE(model.input(Field::CurrentAddress), QStringLiteral("7"));
        QCOMPARE(messages, QStringList());
    }
};

QTEST_GUILESS_MAIN(TstDevicePty)
#include "tst_device_pty.moc"
