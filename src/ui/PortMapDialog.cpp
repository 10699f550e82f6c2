/*
 * Edits a copy of the table that says which device each COM entry opens, and previews the outcome.
 * m_mapping holds the edits: picking an entry loads its device into the text field, and each
 * change of that text passes through editDevice into m_mapping and redraws the preview table.
 * Nothing leaves the dialog before "确定" hands m_mapping to the save callback; "取消" just rejects.
 * Entries are numbered from 1, while the list and the preview rows count from 0.
 */
#include "ui/PortMapDialog.h"

#include "core/PortMap.h"
#include "core/PortOptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A negative id means the port has none, which gives an empty cell. Both ids are padded to four
// hex digits: vendor 26 and product 300 become "001a:012c".
QString usbId(const SystemPort &port)
{
    if (port.vendorId < 0 || port.productId < 0)
        return {};
    return QStringLiteral("%1:%2").arg(port.vendorId, 4, 16, QLatin1Char('0')).arg(port.productId, 4, 16, QLatin1Char('0'));
}

QTableWidget *table(QWidget *parent, const char *name, const QStringList &columns)
{
    auto *view = new QTableWidget(0, int(columns.size()), parent);
    view->setObjectName(QLatin1String(name));
    view->setHorizontalHeaderLabels(columns);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    // Every column as wide as its widest text, on one line; the dialog is
    // made wide enough for them (fitTables).
    view->setWordWrap(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return view;
}

// The width that shows every column of view whole.
int widthShowingAll(const QTableWidget *view)
{
    const QAbstractItemView *items = view; // the contents' width is public there
    // The scroll bar's width is counted even while none is shown, so the columns still fit when
    // one appears.
    int width = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < view->columnCount(); ++c)
        width += qMax(items->sizeHintForColumn(c), view->horizontalHeader()->sectionSizeHint(c));
    return width;
}

void setRow(QTableWidget *view, int row, const QStringList &texts)
{
    // The table owns its items and deletes the one a new item replaces, so a row can be filled
    // again and again. The row has to exist already: callers set the row count first.
    for (int c = 0; c < texts.size(); ++c)
        view->setItem(row, c, new QTableWidgetItem(texts[c]));
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // In a dialog a push button is auto-default unless told otherwise and would take Enter while
    // focused. Switched off, Enter is left to the one explicit default, "确定".
    b->setAutoDefault(false);
    return b;
}

} // namespace

PortMapDialog::PortMapDialog(const QMap<int, QString> &mapping, Lister lister, Saver save,
                             const QProcessEnvironment &env, QWidget *parent)
    : QDialog(parent)
    , m_mapping(mapping)
    , m_lister(std::move(lister))
    , m_save(std::move(save))
    , m_env(env)
{
    setObjectName(QStringLiteral("dlgPortMap"));
    setWindowTitle(QStringLiteral("端口映射"));

    auto *layout = new QVBoxLayout(this);
    auto *listed = new QLabel(QStringLiteral("本机串口"), this);
    m_systemPorts = table(this, "tblSystemPorts",
                          {QStringLiteral("设备"), QStringLiteral("描述"), QStringLiteral("厂商"),
                           QStringLiteral("序列号"), QStringLiteral("USB (VID:PID)")});
    listed->setBuddy(m_systemPorts);
    layout->addWidget(listed);
    layout->addWidget(m_systemPorts);

    auto *edit = new QGridLayout;
    auto *portLabel = new QLabel(QStringLiteral("端口"), this);
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("cboMapPort"));
    for (int n = 1; n <= PortMap::kPortCount; ++n)
        m_port->addItem(QStringLiteral("COM%1").arg(n));
    portLabel->setBuddy(m_port);
    auto *deviceLabel = new QLabel(QStringLiteral("设备"), this);
    m_device = new QLineEdit(this);
    m_device->setObjectName(QStringLiteral("txtMapDevice"));
    m_device->setPlaceholderText(QStringLiteral("例如 /dev/ttyUSB0、COM17 或 tcp://192.168.1.20:4001；空：默认"));
    deviceLabel->setBuddy(m_device);
    m_useSelected = button(this, "cmdUseSelected", QStringLiteral("用所选串口"));
    m_clear = button(this, "cmdClearMapping", QStringLiteral("清除"));
    m_refresh = button(this, "cmdRefreshPorts", QStringLiteral("刷新"));
    edit->addWidget(portLabel, 0, 0);
    edit->addWidget(m_port, 0, 1);
    edit->addWidget(m_refresh, 0, 3);
    edit->addWidget(deviceLabel, 1, 0);
    edit->addWidget(m_device, 1, 1, 1, 3);
    edit->addWidget(m_useSelected, 2, 1);
    edit->addWidget(m_clear, 2, 2);
    edit->setColumnStretch(1, 1);
    layout->addLayout(edit);

    auto *opensLabel = new QLabel(QStringLiteral("各端口打开的设备"), this);
    m_opens = table(this, "tblPortMap", {QStringLiteral("端口"), QStringLiteral("映射"), QStringLiteral("打开的设备")});
    // One fixed row per entry, row n - 1 for COMn, the same order as in m_port. A clicked row's
    // number can therefore serve directly as the list's index.
    m_opens->setRowCount(PortMap::kPortCount);
    opensLabel->setBuddy(m_opens);
    layout->addWidget(opensLabel);
    layout->addWidget(m_opens, 1);

    auto *buttons = new QHBoxLayout;
    m_ok = button(this, "cmdMapOK", QStringLiteral("确定"));
    m_cancel = button(this, "cmdMapCancel", QStringLiteral("取消"));
    m_ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // The controls are filled before their signals are connected, so loading the first entry does
    // not count as an edit. fitTables() comes last because it measures the filled tables.
    listSystemPorts();
    showMapping();
    showPort(0);
    connectControls();
    fitTables();
}

// Wide enough for both tables' texts, within the screen.
void PortMapDialog::fitTables()
{
    // Applies the style and font first; measured earlier, the texts could come out at other widths
    // than those shown.
    ensurePolished();
    const QMargins margins = layout()->contentsMargins();
    // With tables needing 650 and 830 pixels and margins of 9 on each side, the width is 848; a
    // screen offering 800 cuts it to 800. Narrow tables still get 720.
    int width = qMax(720, qMax(widthShowingAll(m_systemPorts), widthShowingAll(m_opens)) + margins.left()
                              + margins.right());
    if (const QScreen *screen = this->screen())
        width = qMin(width, screen->availableGeometry().width());
    resize(width, 620);
}

void PortMapDialog::connectControls()
{
    // The list already has its new index when this fires. The setText() in showPort thus reaches
    // editDevice for the new entry and writes that entry's own device back, not the previous
    // one's.
    connect(m_port, &QComboBox::currentIndexChanged, this, &PortMapDialog::showPort);
    connect(m_device, &QLineEdit::textChanged, this, &PortMapDialog::editDevice);
    connect(m_useSelected, &QPushButton::clicked, this, &PortMapDialog::useSelectedPort);
    connect(m_systemPorts, &QTableWidget::cellDoubleClicked, this, &PortMapDialog::useSelectedPort);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // clear() raises textChanged only if the field held something. The direct call removes the
        // entry in either case, and doing so twice does no harm.
        m_device->clear();
        editDevice(QString());
    });
    connect(m_refresh, &QPushButton::clicked, this, &PortMapDialog::listSystemPorts);
    // A row of the table picks its entry for editing.
    connect(m_opens, &QTableWidget::cellClicked, m_port, &QComboBox::setCurrentIndex);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Without a save callback the dialog simply accepts, and mapping() still gives the result.
        // When saving fails it stays open with the edits intact.
        if (!m_save || m_save(m_mapping))
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int PortMapDialog::currentPort() const
{
    return m_port->currentIndex() + 1;
}

// A number outside the list is ignored and the selection stays as it is.
void PortMapDialog::setCurrentPort(int n)
{
    if (n >= 1 && n <= PortMap::kPortCount)
        m_port->setCurrentIndex(n - 1);
}

void PortMapDialog::listSystemPorts()
{
    // m_ports and the table rows are refilled together and must stay in step, since
    // useSelectedPort uses the row number as an index into m_ports. The mapping itself is not
    // touched by a refresh.
    m_ports = m_lister ? m_lister() : QList<SystemPort>();
    m_systemPorts->setRowCount(int(m_ports.size()));
    for (int r = 0; r < m_ports.size(); ++r) {
        const SystemPort &port = m_ports[r];
        setRow(m_systemPorts, r, {port.device, port.description, port.manufacturer, port.serialNumber, usbId(port)});
    }
    m_useSelected->setEnabled(!m_ports.isEmpty());
}

void PortMapDialog::showPort(int index)
{
    // An entry without a mapping yields an empty text, which brings up the field's placeholder.
    m_device->setText(m_mapping.value(index + 1));
}

// The text as typed, but for spaces at its ends: a device the file cannot
// hold stays in the mapping, shown as such, and "确定" has it refused by name.
void PortMapDialog::editDevice(const QString &text)
{
    // Only spaces are cut, not tabs: "  COM17 " gives begin 2 and end 7, hence "COM17". A text of
    // nothing but spaces ends with begin equal to end, and the entry is removed like an empty one.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    const QString device = text.mid(begin, end - begin);
    if (device.isEmpty())
        m_mapping.remove(currentPort());
    else
        m_mapping.insert(currentPort(), device);
    showMapping();
}

void PortMapDialog::useSelectedPort()
{
    const int row = m_systemPorts->currentRow();
    if (row < 0 || row >= m_ports.size())
        return;
    // setText() raises no textChanged if the field already shows this device, so the entry is also
    // written directly. A second write of the same text changes nothing.
    m_device->setText(m_ports[row].device);
    editDevice(m_device->text());
}

// Each entry, its mapping and what it opens with it (the environment's
// HYGROBENCH_COMn winning where the platform reads it).
void PortMapDialog::showMapping()
{
    // A scratch map, built anew on each edit, works out the devices; the dialog needs no
    // precedence rule of its own.
    PortMap preview(m_env);
    for (auto it = m_mapping.constBegin(); it != m_mapping.constEnd(); ++it)
        preview.setDevice(it.key(), it.value());
    for (int n = 1; n <= PortMap::kPortCount; ++n) {
        // The variable is named only where it made the difference. With COM3 mapped to
        // /dev/ttyUSB0 and HYGROBENCH_COM3 set to /dev/ttyUSB1, a preview of /dev/ttyUSB1 gets "
        // (HYGROBENCH_COM3)" added; if both name the same device, nothing is added.
        QString opens = preview.device(n);
        const QString variable = QStringLiteral("HYGROBENCH_COM%1").arg(n);
        const QString refusal = portoptions::deviceRefusal(m_mapping.value(n));
        // deviceRefusal() is also asked about the empty text of an unmapped entry; contains()
        // keeps that answer out of the table.
        if (m_mapping.contains(n) && !refusal.isEmpty())
            opens = refusal; // never the name itself: it would not show as what it is
        else if (m_env.contains(variable) && opens == m_env.value(variable) && opens != m_mapping.value(n))
            opens += QStringLiteral(" (%1)").arg(variable);
        setRow(m_opens, n - 1, {QStringLiteral("COM%1").arg(n), m_mapping.value(n), opens});
    }
}
