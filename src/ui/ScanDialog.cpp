/*
 * Runs a Scanner over the chosen rates and addresses and gathers the answers in a table. startScan
 * checks the input, emits scanStarted() so that the window gives up the line, and then starts the
 * scanner, whose signals drive the table, the progress bar and the state line. m_holdsLine records
 * that the line is held, and releaseLine gives it back with one scanEnded(), whether the scan ran
 * out, was cancelled, was refused at the start or the dialog closed. showState works out which
 * controls are enabled from the scanner, the port and the selection.
 */
#include "ui/ScanDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and the texts in addResult, since these values index the
// model's columns.
enum Column { RateColumn, AddressColumn, ReadingColumn, RoundTripColumn };

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit *addressBox(QWidget *parent, const char *name, int value)
{
    auto *box = new QLineEdit(QString::number(value), parent);
    box->setObjectName(QLatin1String(name));
    // An empty field can still stand while the operator types, so startScan checks the range
    // again.
    box->setValidator(new QIntValidator(1, 247, box));
    box->setMaximumWidth(60);
    return box;
}

// What answered, as the table shows it: register 0 is this sensor's
// temperature in hundredths of a degree.
QString readingText(const Scanner::Result &result)
{
    // The code is shown as two hex digits: 11 becomes "异常 0B".
    if (result.result == Exchange::Exception)
        return QStringLiteral("异常 %1").arg(result.exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
    if (result.addressRead)
        return QStringLiteral("读地址应答");
    if (result.registers.isEmpty())
        return {};
    // The register is unsigned but the temperature is signed, hence the cast: 2350 shows as "23.50
    // ℃ (2350)", and 65036 becomes -500 and shows as "-5.00 ℃ (65036)".
    const int raw = result.registers.first();
    return QStringLiteral("%1 ℃ (%2)").arg(qint16(raw) / 100.0, 0, 'f', 2).arg(raw);
}

} // namespace

ScanDialog::ScanDialog(ModbusMaster *master, const LinkSettings &port, const QString &portName, QWidget *parent)
    : QDialog(parent)
    , m_scanner(master)
    , m_port(port)
{
    setObjectName(QStringLiteral("dlgScan"));
    setWindowTitle(QStringLiteral("搜索设备"));

    auto *layout = new QVBoxLayout(this);
    auto *portLine = new QLabel(this);
    portLine->setObjectName(QStringLiteral("lblScanPort"));
    portLine->setText(m_port.device.isEmpty()
                          ? QStringLiteral("请先在“串口号”中选择端口")
                          : QStringLiteral("端口：%1（%2）").arg(portName, m_port.device));
    layout->addWidget(portLine);

    auto *choices = new QGridLayout;
    auto *ratesLabel = new QLabel(QStringLiteral("波特率"), this);
    choices->addWidget(ratesLabel, 0, 0);
    const QList<qint32> rates = Scanner::defaultRates();
    const bool network = Scanner::isNetworkDevice(m_port.device);
    // Box i stands for rate i of defaultRates(), which must have at least as many entries as
    // m_rates. startScan relies on the same pairing to turn ticks back into rates.
    for (int i = 0; i < int(m_rates.size()); ++i) {
        auto *box = new QCheckBox(QString::number(rates[i]), this);
        box->setObjectName(QStringLiteral("chkRate_%1").arg(rates[i]));
        box->setChecked(true);
        if (network)
            box->setToolTip(QStringLiteral("设备服务器的波特率由服务器设定：以其自身的波特率搜索一遍"));
        m_rates[size_t(i)] = box;
        choices->addWidget(box, 0, i + 1);
    }
    if (network) {
        auto *serverRate = new QLabel(QStringLiteral("设备服务器：以其自身的波特率搜索一遍"), this);
        serverRate->setObjectName(QStringLiteral("lblScanServerRate"));
        choices->addWidget(serverRate, 2, 0, 1, 6);
    }
    m_wholeBus = new QCheckBox(QStringLiteral("搜索整条总线"), this);
    m_wholeBus->setObjectName(QStringLiteral("chkScanWholeBus"));
    m_wholeBus->setToolTip(QStringLiteral("不选：地址读取只有一个传感器应答时，确认后即停止搜索"));
    choices->addWidget(m_wholeBus, 1, 4, 1, 2);
    auto *addressLabel = new QLabel(QStringLiteral("地址从"), this);
    m_firstAddress = addressBox(this, "txtScanFrom", 1);
    auto *toLabel = new QLabel(QStringLiteral("到"), this);
    m_lastAddress = addressBox(this, "txtScanTo", 247);
    addressLabel->setBuddy(m_firstAddress);
    toLabel->setBuddy(m_lastAddress);
    choices->addWidget(addressLabel, 1, 0);
    choices->addWidget(m_firstAddress, 1, 1);
    choices->addWidget(toLabel, 1, 2, Qt::AlignRight);
    choices->addWidget(m_lastAddress, 1, 3);
    choices->setColumnStretch(5, 1);
    layout->addLayout(choices);

    auto *run = new QHBoxLayout;
    m_start = button(this, "cmdScanStart", QStringLiteral("开始搜索"));
    m_cancel = button(this, "cmdScanCancel", QStringLiteral("取消搜索"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgScan"));
    // A range of 0 to 1 at value 0 draws an empty bar; 0 to 0 would make Qt show a busy indicator.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    run->addWidget(m_start);
    run->addWidget(m_cancel);
    run->addWidget(m_progress, 1);
    layout->addLayout(run);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lblScanState"));
    layout->addWidget(m_state);

    m_found = new QStandardItemModel(0, 4, this);
    m_found->setHorizontalHeaderLabels(
        {QStringLiteral("波特率"), QStringLiteral("地址"), QStringLiteral("读数"), QStringLiteral("往返(ms)")});
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblScan"));
    m_table->setModel(m_found);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(ReadingColumn, 160);
    layout->addWidget(m_table, 1);

    auto *end = new QHBoxLayout;
    m_apply = button(this, "cmdScanApply", QStringLiteral("应用"));
    m_apply->setToolTip(QStringLiteral("选中所选应答的波特率，并把其地址填入设备地址；点“保存设置”后生效"));
    m_close = button(this, "cmdScanClose", QStringLiteral("关闭"));
    end->addStretch(1);
    end->addWidget(m_apply);
    end->addWidget(m_close);
    layout->addLayout(end);
    resize(520, 440);

    connectControls();
    showState();
}

ScanDialog::~ScanDialog()
{
    // The scan is stopped before the line is given back, so the window does not take it up while
    // probes are still going out. At this point the child widgets still exist for any slot that
    // runs.
    m_scanner.cancel();
    releaseLine();
}

void ScanDialog::releaseLine()
{
    if (!m_holdsLine)
        return;
    // Cleared before the signal goes out, so a slot that leads back here cannot cause a second
    // scanEnded().
    m_holdsLine = false;
    emit scanEnded();
}

void ScanDialog::connectControls()
{
    connect(m_start, &QPushButton::clicked, this, &ScanDialog::startScan);
    connect(m_cancel, &QPushButton::clicked, this, &ScanDialog::cancelScan);
    connect(m_apply, &QPushButton::clicked, this, &ScanDialog::applySelected);
    connect(m_close, &QPushButton::clicked, this, &ScanDialog::reject);
    connect(m_table, &QTableView::doubleClicked, this, &ScanDialog::applySelected);
    // The selection model is created by setModel(), so this connection needs the model set first
    // and would be lost if another were set later.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ScanDialog::showState);
    connect(&m_scanner, &Scanner::rateStarted, this, [this](qint32 baud, int addresses) {
        // A rate of 0 stands for the device server's own rate and is tested first; an address
        // count of 0 marks the search for a single sensor.
        if (baud == 0)
            m_state->setText(QStringLiteral("正在以设备服务器的波特率搜索…"));
        else if (addresses == 0)
            m_state->setText(QStringLiteral("正在以 %1 波特寻找单个传感器…").arg(baud));
        else
            m_state->setText(QStringLiteral("正在以 %1 波特搜索…").arg(baud));
    });
    connect(&m_scanner, &Scanner::progress, this, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    connect(&m_scanner, &Scanner::found, this, &ScanDialog::addResult);
    connect(&m_scanner, &Scanner::finished, this, &ScanDialog::scanFinished);
}

void ScanDialog::startScan()
{
    if (m_scanner.isRunning() || m_port.device.isEmpty())
        return;
    QList<qint32> chosen;
    const QList<qint32> known = Scanner::defaultRates();
    for (size_t i = 0; i < m_rates.size(); ++i) {
        if (m_rates[i]->isChecked())
            chosen << known[qsizetype(i)];
    }
    const QList<qint32> rates = Scanner::ratesFrom(m_port.baud, chosen);
    const int first = m_firstAddress->text().toInt();
    const int last = m_lastAddress->text().toInt();
    // An empty field reads as 0, so an empty start fails first < 1 and an empty end fails first >
    // last, as does a range of 20 to 10.
    if (rates.isEmpty() || first < 1 || last > 247 || first > last) {
        m_state->setText(QStringLiteral("请至少选择一个波特率，地址范围为 1-247"));
        return;
    }
    QList<int> addresses;
    for (int a = first; a <= last; ++a)
        addresses << a;

    // Old answers go only once the input has passed, so a rejected input leaves them in the table.
    // m_lone is cleared too, or scanFinished could report the previous scan's sensor.
    m_found->removeRows(0, m_found->rowCount());
    m_lone.clear();
    // The window lets go of the line first: its open exchange ends, so the
    // master is free for the scan.
    m_holdsLine = true;
    emit scanStarted();
    const Scanner::Sweep sweep = m_wholeBus->isChecked() ? Scanner::Sweep::WholeBus
                                                         : Scanner::Sweep::UntilLoneSensor;
    if (!m_scanner.start(m_port, rates, addresses, sweep)) {
        // The window has already let go of the line, so a refused start must hand it back here;
        // otherwise m_holdsLine would stay set with no scan running.
        releaseLine();
        m_state->setText(QStringLiteral("端口正忙，请稍后再试"));
        return;
    }
    // A first estimate of one step per address plus one more for each rate: two rates over 1 to
    // 247 make 2 * 248 = 496. Later progress() signals bring the scanner's own total.
    m_progress->setRange(0, int(rates.size() * (addresses.size() + 1)));
    m_progress->setValue(0);
    showState();
}

void ScanDialog::cancelScan()
{
    m_scanner.cancel(); // the port is as it was once this returns; finished() follows
}

void ScanDialog::addResult(const Scanner::Result &result)
{
    QList<QStandardItem *> row;
    for (const QString &text :
         {result.baud > 0 ? QString::number(result.baud) : QStringLiteral("服务器"), QString::number(result.address),
          readingText(result),
          QString::number(result.roundTripUs / 1000.0, 'f', 1)}) {
        auto *item = new QStandardItem(text);
        item->setData(Qt::AlignCenter, Qt::TextAlignmentRole);
        row << item;
    }
    // The raw numbers are kept beside the texts because the rate column may read "服务器", which
    // cannot be turned back into a number. applySelected reads these, so a server's answer hands
    // on the rate 0.
    row[RateColumn]->setData(result.baud, Qt::UserRole);
    row[AddressColumn]->setData(result.address, Qt::UserRole);
    m_found->appendRow(row);
    // The first answer is selected so that there is something to apply. Later ones leave the
    // operator's choice alone, except a lone sensor, which takes the selection.
    if (m_found->rowCount() == 1 || result.lone)
        m_table->selectRow(m_found->rowCount() - 1);
    if (result.lone)
        m_lone = QStringLiteral("只有一个传感器：地址 %1").arg(result.address);
}

void ScanDialog::scanFinished(bool cancelled, const QString &error)
{
    // An error outranks a cancel, and both outrank the lone sensor's text, so an aborted scan is
    // not reported as a success even if m_lone was set on the way.
    const int answers = m_found->rowCount();
    if (!error.isEmpty())
        m_state->setText(QStringLiteral("搜索中止：%1").arg(error));
    else if (cancelled)
        m_state->setText(QStringLiteral("已取消，%1 个应答").arg(answers));
    else if (!m_lone.isEmpty())
        m_state->setText(m_lone);
    else
        m_state->setText(QStringLiteral("搜索完成，%1 个应答").arg(answers));
    releaseLine();
    // A row selected during the scan left "应用" disabled; this call enables it now that the scanner
    // has stopped.
    showState();
}

void ScanDialog::applySelected()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // Double-clicks arrive here as well, past the disabled button, so the running scan is tested
    // again.
    if (rows.isEmpty() || m_scanner.isRunning())
        return;
    const int row = rows.first().row();
    emit applyRequested(m_found->item(row, RateColumn)->data(Qt::UserRole).toInt(),
                        m_found->item(row, AddressColumn)->data(Qt::UserRole).toInt());
    accept();
}

// Qt sends Escape and the window's close button through reject() too, so overriding it covers them
// along with "关闭".
void ScanDialog::reject()
{
    // Closing cancels a scan that runs: the port is put back before the dialog goes.
    m_scanner.cancel();
    // If scanFinished has already given the line back, this does nothing; if it runs only later,
    // it finds the flag cleared and emits no second scanEnded().
    releaseLine();
    QDialog::reject();
}

void ScanDialog::showState()
{
    const bool running = m_scanner.isRunning();
    const bool portChosen = !m_port.device.isEmpty();
    m_start->setEnabled(!running && portChosen);
    m_cancel->setEnabled(running);
    // The rate boxes stay disabled for a device server even when idle, because the ticks have no
    // say in the rate it uses.
    for (QCheckBox *box : m_rates)
        box->setEnabled(!running && !Scanner::isNetworkDevice(m_port.device));
    m_wholeBus->setEnabled(!running);
    m_firstAddress->setEnabled(!running);
    m_lastAddress->setEnabled(!running);
    m_apply->setEnabled(!running && m_table->selectionModel()->hasSelection());
}
