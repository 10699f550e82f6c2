/*
 * Checks which device name a COM number gives: on Windows the COM name itself, elsewhere the
 * HYGROBENCH_COM variable for exactly that number, or the matching ttyS device when none is set.
 */
#include "core/PortMap.h"

#include <QTest>

class TestPortName : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
};

void TestPortName::mapping_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("variable"); // empty: no variable set
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("device");

#ifdef Q_OS_WIN
    QTest::newRow("COM1") << 1 << QString() << QString() << "COM1";
    QTest::newRow("COM16 ignores HYGROBENCH_COM16") << 16 << "HYGROBENCH_COM16" << "/dev/ttyUSB0" << "COM16";
#else
    QTest::newRow("COM1 unmapped") << 1 << QString() << QString() << "/dev/ttyS0";
    // Without a variable the ttyS number is one lower, since COM counts from 1: COM16 is ttyS15.
    QTest::newRow("COM16 unmapped") << 16 << QString() << QString() << "/dev/ttyS15";
    QTest::newRow("COM4 mapped") << 4 << "HYGROBENCH_COM4" << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    // A number that only ends alike, or in the next row begins alike, must not match.
    QTest::newRow("COM4, COM14 mapped") << 4 << "HYGROBENCH_COM14" << "/dev/ttyUSB0" << "/dev/ttyS3";
    QTest::newRow("COM1, COM10 mapped") << 1 << "HYGROBENCH_COM10" << "/dev/ttyUSB1" << "/dev/ttyS0";
    QTest::newRow("COM2 mapped to nothing") << 2 << "HYGROBENCH_COM2" << QString() << "/dev/ttyS1";
    QTest::newRow("COM3 mapped to a pty") << 3 << "HYGROBENCH_COM3" << "/dev/pts/7" << "/dev/pts/7";
#endif
}

void TestPortName::mapping()
{
    QFETCH(int, port);
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, device);

    // Starts empty, so variables set on the machine running the test cannot change the result.
    QProcessEnvironment env;
    if (!variable.isEmpty())
        env.insert(variable, value);
    QCOMPARE(portDeviceName(port, env), device);
}

QTEST_GUILESS_MAIN(TestPortName)
#include "tst_portname.moc"
