// Start-up, port selection, settings save and the port options. Selection
// and save close the port and reopen the one chosen in the list; save also
// writes comm.set.
// Failing steps are skipped, as the operator expects the command to go on; a
// port that did not open is reported by the next query.

#include "core/WindowModel.h"

#include "core/FileGuard.h"
#include "core/Link.h"
#include "core/ModbusMaster.h"
#include "core/Numbers.h"

void WindowModel::start()
{
    // The mapping first, so the saved port opens its mapped device.
    usePortOptions(m_settings.readPortOptions());
    // A missing, unreadable or malformed file starts with no port and 9600.
    const std::optional<commset::Values> saved = m_settings.readCommSet();
    m_portNumber = saved ? saved->port : 0;
    m_rate = saved ? saved->rate : 0;

    changeInput(Field::StationId, QStringLiteral("1"));

    if (m_portNumber < 1 || m_portNumber > PortMap::kPortCount) {
        // A port number outside the list is treated like a missing file.
        m_portNumber = 0;
        m_rate = 0;
    }
    setReceiveThreshold(1);

    if (m_rate == 0)
        m_rate = 9600;
    if (m_rate < 0) {
        // A negative rate is no saved setting either.
        m_portNumber = 0;
        m_rate = 9600;
    }

    const QStringList rates = rateNames();
    for (int i = 0; i < rates.size(); ++i) {
        if (rates[i].toInt() == m_rate)
            emit rateListSelected(i);
    }
    if (m_portNumber > 0) {
        emit portListSelected(m_portNumber - 1);
        selectPort(m_portNumber - 1);
    }
}

// Both commands start so: close the port, take the port chosen in the list.
// False when none is chosen; the operator has been told.
bool WindowModel::closeAndChoosePort(int index)
{
    if (m_link->isOpen()) {
        m_link->close();
        m_received.discard();
    }
    if (index < 0 || index >= PortMap::kPortCount) {
        tell(QStringLiteral("请选择端口"));
        return false;
    }
    // A port that would not close keeps its number: it cannot be changed
    // while open, and the reopening that follows reports it.
    if (!m_link->isOpen())
        m_portNumber = index + 1;
    return true;
}

// Unless the port still reads open, opens it and readies its receive side.
// False when it still read open.
bool WindowModel::reopenChosenPort()
{
    if (m_link->isOpen())
        return false;
    m_received.discard();
    // A port that cannot be opened is reported to the operator by the next
    // query; the reason goes to the faces that show it.
    if (m_link->open(LinkSettings{m_portMap.device(m_portNumber), m_rate}))
        emit portOpened(m_portNumber);
    else
        emit portOpenFailed(m_portNumber, m_link->errorString());
    setReceiveThreshold(1);
    m_ready = true;
    return true;
}

void WindowModel::selectPort(int index)
{
    if (!closeAndChoosePort(index))
        return;
    reopenChosenPort();
}

void WindowModel::saveSettings(int portIndex, int rateIndex)
{
    if (!closeAndChoosePort(portIndex))
        return;
    const QStringList rates = rateNames();
    const int ratePosition = rateIndex >= 0 && rateIndex < rates.size() ? rateIndex : 0;
    m_rate = rates[ratePosition].toInt();
    if (!reopenChosenPort()) {
        tell(Message::Warning, QStringLiteral("系统信息"), QStringLiteral("所选的串行端口已被其他设备所使用!"));
        return;
    }

    QString error;
    if (!m_settings.writeCommSet({static_cast<std::int16_t>(m_portNumber), static_cast<std::int16_t>(m_rate)},
                                 &error)) {
        tell(Message::Warning, QStringLiteral("系统信息"),
             QStringLiteral("串口设置保存失败：") + fileguard::cannotWriteText(m_settings.commSetPath(), error));
        return;
    }
    tell(Message::NoIcon, QStringLiteral("系统提示"), QStringLiteral("串口设置保存成功"));
}

bool WindowModel::setPortOptions(const portoptions::Options &options)
{
    // A device the file cannot hold is refused by name, not dropped or changed.
    for (auto it = options.devices.constBegin(); it != options.devices.constEnd(); ++it) {
        const QString refusal = portoptions::deviceRefusal(it.value());
        if (!refusal.isEmpty()) {
            tell(Message::Warning, QStringLiteral("系统信息"),
                 QStringLiteral("设置未保存：COM%1 的%2。").arg(it.key()).arg(refusal));
            return false;
        }
    }
    QString error;
    if (!m_settings.writePortOptions(options, &error)) {
        tell(Message::Warning, QStringLiteral("系统信息"),
             QStringLiteral("设置保存失败：") + fileguard::cannotWriteText(m_settings.portOptionsPath(), error));
        return false;
    }
    usePortOptions(options);
    return true;
}

void WindowModel::usePortOptions(const portoptions::Options &options)
{
    m_portOptions = options;
    m_portMap.setMapping(options.devices);
    m_master->setEchoSuppression(options.echoSuppression);
    emit portOptionsChanged();
}
