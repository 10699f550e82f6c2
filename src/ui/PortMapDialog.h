#pragma once

#include "serial/SystemPorts.h"

#include <QDialog>
#include <QMap>
#include <QProcessEnvironment>

#include <functional>

class QComboBox;
class QPushButton;
class QLineEdit;
class QTableWidget;

// "端口映射": which device each entry COM1 to COM16 of the port list opens.
// Lists the serial ports this machine has (description, manufacturer, serial
// number, USB vendor:product); the operator picks an entry, types a device
// (a path, a port name, tcp://HOST:PORT) or takes the selected port's, and
// sees what each entry opens, a HYGROBENCH_COMn of the environment included.
// The dialog edits a copy; "确定" hands it to `save`, and the dialog closes
// only when that succeeds (save tells the operator why it did not).
class PortMapDialog : public QDialog
{
    Q_OBJECT

public:
    using Lister = std::function<QList<SystemPort>()>;
    using Saver = std::function<bool(const QMap<int, QString> &mapping)>;

    PortMapDialog(const QMap<int, QString> &mapping, Lister lister, Saver save,
                  const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                  QWidget *parent = nullptr);

    // COMn -> device as the operator left it; an entry without one is absent.
    QMap<int, QString> mapping() const { return m_mapping; }
    // The entry being edited, 1 to 16.
    int currentPort() const;
    void setCurrentPort(int n);

private:
    void listSystemPorts();
    void showPort(int index);
    void editDevice(const QString &text);
    void useSelectedPort();
    void showMapping();
    void connectControls();
    void fitTables();

    QMap<int, QString> m_mapping;
    Lister m_lister;
    Saver m_save;
    QProcessEnvironment m_env;
    QList<SystemPort> m_ports;

    QTableWidget *m_systemPorts = nullptr;
    QComboBox *m_port = nullptr;
    QLineEdit *m_device = nullptr;
    QTableWidget *m_opens = nullptr;
    QPushButton *m_useSelected = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
