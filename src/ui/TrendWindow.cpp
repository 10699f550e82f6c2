#include "ui/TrendWindow.h"

#include "core/Numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <utility>

namespace {
struct Span
{
    const char *text;
    qint64 ms;
};
const Span kSpans[] = {{"1分钟", 60'000},        {"10分钟", 600'000},      {"1小时", 3'600'000},
                       {"6小时", 21'600'000},    {"24小时", 86'400'000}};
} // namespace

TrendWindow::TrendWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(QStringLiteral("趋势图"));
    // A window takes the application's font, not its parent's: set the main
    // window's, so these read like its own controls.
    if (parent)
        setFont(parent->font());
    resize(760, 420);

    auto *chart = new QChart;
    m_temperature = new QLineSeries(chart);
    m_temperature->setName(QStringLiteral("温度值(℃)"));
    m_humidity = new QLineSeries(chart);
    m_humidity->setName(QStringLiteral("湿度值(%)"));
    chart->addSeries(m_temperature);
    chart->addSeries(m_humidity);

    m_timeAxis = new QDateTimeAxis(chart);
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(6); // a fifth of the span apart: 2 minutes over 10
    m_temperatureAxis = new QValueAxis(chart);
    m_temperatureAxis->setTitleText(QStringLiteral("温度值(℃)"));
    m_humidityAxis = new QValueAxis(chart);
    m_humidityAxis->setTitleText(QStringLiteral("湿度值(%)"));
    // Each value axis in its series' colour, with round steps, so either can
    // be read against its line.
    for (auto [axis, series] : {std::pair{m_temperatureAxis, m_temperature}, std::pair{m_humidityAxis, m_humidity}}) {
        axis->setLabelFormat(QStringLiteral("%.1f"));
        axis->setLabelsColor(series->color());
        axis->setTitleBrush(series->color());
    }
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_temperatureAxis, Qt::AlignLeft);
    chart->addAxis(m_humidityAxis, Qt::AlignRight);
    m_temperature->attachAxis(m_timeAxis);
    m_temperature->attachAxis(m_temperatureAxis);
    m_humidity->attachAxis(m_timeAxis);
    m_humidity->attachAxis(m_humidityAxis);

    auto *view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("chartTrend"));
    view->setRenderHint(QPainter::Antialiasing);

    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("cboTrendSpan"));
    for (const Span &span : kSpans)
        m_span->addItem(QString::fromUtf8(span.text), span.ms);
    m_span->setCurrentIndex(1);
    m_pause = new QCheckBox(QStringLiteral("暂停"), this);
    m_pause->setObjectName(QStringLiteral("chkTrendPause"));
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("lblTrendReadout"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("时间范围"), this));
    controls->addWidget(m_span);
    controls->addWidget(m_pause);
    controls->addStretch();
    controls->addWidget(m_readout);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(view);

    // Redrawn a few times a second at most, and only while shown.
    m_redraw.setInterval(500);
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, &TrendWindow::redraw);
    connect(m_span, &QComboBox::currentIndexChanged, this, [this] {
        trim();
        redraw();
    });
    connect(m_pause, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused)
            redraw();
    });
    connect(m_temperature, &QLineSeries::hovered, this,
            [this](const QPointF &p, bool state) { showHovered(p, state, false); });
    connect(m_humidity, &QLineSeries::hovered, this,
            [this](const QPointF &p, bool state) { showHovered(p, state, true); });
}

qint64 TrendWindow::spanMs() const
{
    return m_span->currentData().toLongLong();
}

void TrendWindow::addReading(const Reading &reading)
{
    // An error reading (65535) shows "0" in its box; plotted, it would read as
    // 0 ℃ or 0 % and squash the axes.
    if (reading.errorReading || !reading.temperature || !reading.humidity)
        return;
    m_points.push_back({reading.timeMs, *reading.temperature, *reading.humidity});
    trim();
    if (isVisible() && !m_pause->isChecked() && !m_redraw.isActive())
        m_redraw.start();
}

// Drops what lies beyond the span; beyond kMaxPoints, every other point of
// the older half goes, so the recent readings keep their detail.
void TrendWindow::trim()
{
    if (m_points.empty())
        return;
    const qint64 oldest = m_points.back().timeMs - spanMs();
    while (!m_points.empty() && m_points.front().timeMs < oldest)
        m_points.pop_front();
    if (m_points.size() <= size_t(kMaxPoints))
        return;
    std::deque<Point> thinned;
    const size_t half = m_points.size() / 2;
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (i >= half || i % 2 == 0)
            thinned.push_back(m_points[i]);
    }
    m_points.swap(thinned);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    redraw();
}

void TrendWindow::redraw()
{
    if (m_pause->isChecked())
        return;
    QList<QPointF> temperature;
    QList<QPointF> humidity;
    temperature.reserve(qsizetype(m_points.size()));
    humidity.reserve(qsizetype(m_points.size()));
    double tMin = 0, tMax = 1, hMin = 0, hMax = 1;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const Point &p = m_points[i];
        temperature << QPointF(double(p.timeMs), p.temperature);
        humidity << QPointF(double(p.timeMs), p.humidity);
        tMin = i == 0 ? p.temperature : std::min(tMin, p.temperature);
        tMax = i == 0 ? p.temperature : std::max(tMax, p.temperature);
        hMin = i == 0 ? p.humidity : std::min(hMin, p.humidity);
        hMax = i == 0 ? p.humidity : std::max(hMax, p.humidity);
    }
    m_temperature->replace(temperature);
    m_humidity->replace(humidity);
    const qint64 newest = m_points.empty() ? QDateTime::currentMSecsSinceEpoch() : m_points.back().timeMs;
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(newest - spanMs()), QDateTime::fromMSecsSinceEpoch(newest));
    m_temperatureAxis->setRange(tMin - 0.5, tMax + 0.5);
    m_temperatureAxis->applyNiceNumbers();
    m_humidityAxis->setRange(hMin - 1, hMax + 1);
    m_humidityAxis->applyNiceNumbers();
}

void TrendWindow::showHovered(const QPointF &point, bool state, bool humidity)
{
    if (!state) {
        m_readout->clear();
        return;
    }
    const QString time = QDateTime::fromMSecsSinceEpoch(qint64(point.x())).toString(QStringLiteral("HH:mm:ss"));
    m_readout->setText(humidity ? QStringLiteral("%1  湿度 %2 %").arg(time, QString::number(point.y(), 'f', 2))
                                : QStringLiteral("%1  温度 %2 ℃").arg(time, QString::number(point.y(), 'f', 2)));
}
