#pragma once

#include "core/LinkSettings.h"
#include "core/Scanner.h"

#include <QDialog>

#include <array>

class ModbusMaster;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;

// "搜索设备": a scan of the chosen port for sensors at unknown addresses and
// rates, on the window's master. The chosen rates (the window's first) and an
// address range; the scan stops at a lone sensor (preselected for 应用)
// unless "搜索整条总线" is ticked; over a device server one pass at its own
// rate. A progress bar; a table of what answered (rate, address, reading,
// round trip); cancellable at any moment, the port left as it was. "应用" hands the
// selected answer's rate and address to the window and closes; nothing is
// saved. scanStarted() and scanEnded() bracket the time the scan has the
// line, for the window to keep its own hands off it.
class ScanDialog : public QDialog
{
    Q_OBJECT

public:
    // master must outlive the dialog. port is how the chosen port is opened
    // now (its device at its rate); portName is what the operator calls it
    // (COM4). An empty device: no port chosen, nothing to scan.
    ScanDialog(ModbusMaster *master, const LinkSettings &port, const QString &portName, QWidget *parent = nullptr);
    ~ScanDialog() override;

    bool isScanning() const { return m_scanner.isRunning(); }
    // Instead of each probe's wait from its wire time (Scanner::probeTimeoutMs).
    void setProbeTimeout(int ms) { m_scanner.setProbeTimeout(ms); }

signals:
    void scanStarted();
    void scanEnded();
    void applyRequested(qint32 baud, int address);

protected:
    void reject() override;

private:
    void startScan();
    void cancelScan();
    void addResult(const Scanner::Result &result);
    void scanFinished(bool cancelled, const QString &error);
    void applySelected();
    void showState();
    void releaseLine();
    void connectControls();

    Scanner m_scanner;
    LinkSettings m_port;
    bool m_holdsLine = false; // between scanStarted() and scanEnded()
    QString m_lone;           // what the scan says when it ended at a lone sensor

    std::array<QCheckBox *, 4> m_rates{};
    QCheckBox *m_wholeBus = nullptr;
    QLineEdit *m_firstAddress = nullptr;
    QLineEdit *m_lastAddress = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_state = nullptr;
    QStandardItemModel *m_found = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_close = nullptr;
};
