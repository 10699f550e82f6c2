#include "ui/TrafficWindow.h"

#include "core/Exchange.h"
#include "ui/MessageSink.h"
#include "ui/TrafficModel.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

TrafficWindow::TrafficWindow(TrafficModel *model, MessageSink *sink, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
    , m_sink(sink)
{
    setObjectName(QStringLiteral("frmTraffic"));
    setWindowTitle(QStringLiteral("通讯记录"));
    resize(760, 420);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblTrafficSummary"));
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblTraffic"));
    m_table->setModel(model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    // Fixed row heights and column widths: appending rows never measures them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(TrafficModel::Time, 170);
    m_table->setColumnWidth(TrafficModel::Request, 190);
    m_table->setColumnWidth(TrafficModel::Reply, 190);
    m_table->setColumnWidth(TrafficModel::RoundTrip, 70);

    auto *clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("cmdTrafficClear"));
    auto *save = new QPushButton(QStringLiteral("保存为 CSV…"), this);
    save->setObjectName(QStringLiteral("cmdTrafficSave"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    connect(clear, &QPushButton::clicked, model, &TrafficModel::clear);
    connect(save, &QPushButton::clicked, this, &TrafficWindow::saveCsv);
    connect(model, &TrafficModel::changed, this, &TrafficWindow::updateSummary);
    // Follow the newest row while the view is at the bottom.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (isVisible())
            m_table->scrollToBottom();
    });
    updateSummary();
}

QString TrafficWindow::summaryText() const
{
    static const Exchange::Result order[] = {Exchange::Correct, Exchange::CrcError, Exchange::Exception,
                                             Exchange::OtherSender, Exchange::Incomplete, Exchange::NoReply};
    QStringList parts;
    for (const Exchange::Result result : order) {
        Exchange e;
        e.result = result;
        const QString name = result == Exchange::Exception ? QStringLiteral("异常应答") : e.resultText();
        parts << QStringLiteral("%1 %2").arg(name).arg(m_model->counts()[static_cast<size_t>(result)]);
    }
    const QList<qint64> trips = m_model->roundTrips();
    const QString median = TrafficModel::roundTripText(exchange::quantile(trips, 0.5));
    const QString p99 = TrafficModel::roundTripText(exchange::quantile(trips, 0.99));
    return parts.join(QStringLiteral("  ")) + QStringLiteral("    往返中位数 %1 ms  99% %2 ms")
                                                  .arg(median.isEmpty() ? QStringLiteral("-") : median,
                                                       p99.isEmpty() ? QStringLiteral("-") : p99);
}

void TrafficWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_summary->setText(summaryText());
    m_table->scrollToBottom();
}

void TrafficWindow::updateSummary()
{
    // Working out the quantiles is worth it only where they are seen.
    if (isVisible() || m_summary->text().isEmpty())
        m_summary->setText(summaryText());
}

void TrafficWindow::saveCsv()
{
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(QStringLiteral("traffic-%1.csv")
                                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = m_sink->chooseSaveFile(this, QStringLiteral("保存为 CSV"), suggested,
                                                QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray csv = m_model->toCsv();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(csv) != csv.size()
        || !file.commit()) {
        m_sink->show(this, Message{Message::Warning, QStringLiteral("系统信息"),
                                   QStringLiteral("通讯记录保存失败：无法写入 %1\n原因：%2")
                                       .arg(QDir::toNativeSeparators(path), file.errorString())});
    }
}
