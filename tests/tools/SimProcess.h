#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The simulator as a child process with its link, its log and its stdin,
// and the test's own end of the line opened through the link.
class SimProcess
{
public:
#ifdef SENSOR_SIM_PATH
    explicit SimProcess(const QStringList &extraArgs = {})
        : SimProcess(QStringLiteral(SENSOR_SIM_PATH), extraArgs)
    {
    }
#endif
    SimProcess(const QString &program, const QStringList &extraArgs)
    {
        if (!m_dir.isValid())
            return;
        m_process.setProgram(program);
        m_process.setArguments(QStringList{"--link", linkPath(), "--log", logPath()} + extraArgs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        m_started = m_process.waitForStarted(10000);
    }
    ~SimProcess()
    {
        closeClient();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    QString linkPath() const { return m_dir.filePath("sensor"); }
    QString logPath() const { return m_dir.filePath("sim.log"); }
    QProcess &process() { return m_process; }

    // The next line the simulator printed, without its newline; empty on time-out.
    QByteArray nextLine(int timeoutMs = 10000)
    {
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < timeoutMs)
            m_process.waitForReadyRead(100);
        if (m_process.canReadLine())
            line = m_process.readLine().trimmed();
        return line;
    }

    // Waits for "READY <path>" and opens the line through the link.
    bool ready() { return waitReady() && openClient(); }
    // Waits for "READY <path>" only, leaving the line to another program.
    bool waitReady()
    {
        if (!m_started)
            return false;
        const QByteArray line = nextLine();
        if (!line.startsWith("READY /"))
            return false;
        m_devicePath = QString::fromLocal8Bit(line.mid(6));
        return true;
    }
    QString devicePath() const { return m_devicePath; }

    bool openClient()
    {
        closeClient();
        m_client = ::open(QFile::encodeName(linkPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_client < 0)
            return false;
        termios tio{};
        ::tcgetattr(m_client, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_client, TCSANOW, &tio);
        return true;
    }
    void closeClient()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }
    int client() const { return m_client; }

    // Sends a command line and returns the simulator's answer line.
    QByteArray command(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(10000);
        return nextLine();
    }

    bool write(const QByteArray &bytes)
    {
        return ::write(m_client, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    QByteArray readAvailable()
    {
        QByteArray out;
        char buf[512];
        ssize_t n;
        while ((n = ::read(m_client, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        return out;
    }

    // The log's objects, optionally only those of one kind ("rx", "tx", ...).
    QList<QJsonObject> events(const QString &kind = {}) const
    {
        QList<QJsonObject> out;
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (kind.isEmpty() || event.value("ev").toString() == kind)
                out.append(event);
        }
        return out;
    }
    int count(const QString &kind) const { return int(events(kind).size()); }

    // Sends a request and returns every byte of the reply: the simulator logs a
    // reply only after its last byte is written, so the log says when it is all here.
    QByteArray exchange(const QByteArray &request)
    {
        const int before = count("tx");
        if (!write(request))
            return {};
        for (int i = 0; i < 1000 && count("tx") <= before; ++i)
            QTest::qWait(10);
        return readAvailable();
    }

    // Sends a frame that must get no answer: once the simulator has logged it,
    // a probe request goes out, and what comes back must be the probe's reply
    // alone (the simulator answers in order). Returns what came back.
    QByteArray sendUnanswered(const QByteArray &frame, const QByteArray &probe)
    {
        const int before = count("rx");
        if (!write(frame))
            return {};
        for (int i = 0; i < 1000 && count("rx") <= before; ++i)
            QTest::qWait(10);
        return exchange(probe);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_started = false;
    int m_client = -1;
    QString m_devicePath;
};
