/*
 * Keeps recent temperature and humidity readings and draws them as two sets of lines against time.
 * Readings enter through addReading into one deque, which trim limits by age and number. The
 * redraw step rebuilds the lines and axis ranges from that deque; a timer, a new span, the end of
 * a pause or showing the window sets it off. A pause or a hidden window holds back the drawing
 * alone, so the readings taken meanwhile appear at the next redraw.
 */
#include "ui/TrendWindow.h"

#include "core/Numbers.h"
#include "gui/AxisTicks.h"
#include "ui/PlaceBeside.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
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
// The constructor picks the default by its index here, so a new entry at the front would change
// the default span.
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
    // The chart's theme gives a series its colour when it is added, so this must come before
    // color() is read for the axes.
    chart->addSeries(m_temperature);
    chart->addSeries(m_humidity);

    // Times of day at round steps, whatever the newest reading's time: each
    // tick a category's end, labelled there.
    m_timeAxis = new QCategoryAxis(chart);
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_temperatureAxis = new QValueAxis(chart);
    m_temperatureAxis->setTitleText(QStringLiteral("温度值(℃)"));
    m_humidityAxis = new QValueAxis(chart);
    m_humidityAxis->setTitleText(QStringLiteral("湿度值(%)"));
    // Each value axis in its series' colour, with round steps, so either can
    // be read against its line; both on the temperature axis's grid.
    for (auto [axis, series] : {std::pair{m_temperatureAxis, m_temperature}, std::pair{m_humidityAxis, m_humidity}}) {
        axis->setLabelsColor(series->color());
        axis->setTitleBrush(series->color());
    }
    m_humidityAxis->setGridLineVisible(false);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_temperatureAxis, Qt::AlignLeft);
    chart->addAxis(m_humidityAxis, Qt::AlignRight);
    // A series can attach only an axis of its own chart, so the series and axes are added first.
    m_temperature->attachAxis(m_timeAxis);
    m_temperature->attachAxis(m_temperatureAxis);
    m_humidity->attachAxis(m_timeAxis);
    m_humidity->attachAxis(m_humidityAxis);

    auto *view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("chartTrend"));
    view->setRenderHint(QPainter::Antialiasing);
    // Placed where the screen has little room, the plot stays tall enough to read.
    view->setMinimumHeight(20 * fontMetrics().height());

    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("cboTrendSpan"));
    for (const Span &span : kSpans)
        m_span->addItem(QString::fromUtf8(span.text), span.ms);
    // Set before currentIndexChanged is connected, so filling the box starts no redraw.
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
    // The timer is started only when idle and is never restarted by later readings, so a steady
    // stream cannot keep putting the redraw off: the first reading starts the 500 ms wait and the
    // rest join it.
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, &TrendWindow::redraw);
    // Points dropped for a shorter span are gone; choosing a longer one again shows only what is
    // still held.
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

// Readings must come in time order: trim takes the last one as the newest and drops from the
// front.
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
    // Age counts from the newest reading, not the clock, so old points stay when readings stop.
    // With a 1 minute span and the newest at 100000 ms, a point at 40000 stays and one at 39999
    // goes. The newest point itself always stays.
    const qint64 oldest = m_points.back().timeMs - spanMs();
    while (!m_points.empty() && m_points.front().timeMs < oldest)
        m_points.pop_front();
    if (m_points.size() <= size_t(kMaxPoints))
        return;
    std::deque<Point> thinned;
    // With 2001 points, half is 1000: 500 of the older ones stay beside the 1001 newer, 1501 in
    // all. Evenly spaced readings thinned once lie two periods apart, still under kGapPeriods, so
    // this opens no gap in the line.
    const size_t half = m_points.size() / 2;
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (i >= half || i % 2 == 0)
            thinned.push_back(m_points[i]);
    }
    m_points.swap(thinned);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, as when a minimised window is restored; the
    // window is placed once and afterwards stays where the user put it.
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        placeBesideOwner(this);
    }
    QWidget::showEvent(event);
    redraw();
}

// Compares each interval with the shorter of its neighbours, so the reading period need not be
// known and may change. For times 0, 1000, 2000, 9000, 10000 the interval of 7000 exceeds 3 ×
// 1000, and the result is {3}. With two readings there is no neighbour to compare with, so no
// break.
QList<int> TrendWindow::lineBreaks(const QList<qint64> &timesMs)
{
    QList<int> breaks;
    const auto interval = [&timesMs](qsizetype i) { return timesMs[i] - timesMs[i - 1]; };
    for (qsizetype i = 1; i < timesMs.size(); ++i) {
        qint64 period = -1; // the shorter interval beside this one
        if (i >= 2)
            period = interval(i - 1);
        if (i + 1 < timesMs.size())
            period = period < 0 ? interval(i + 1) : std::min(period, interval(i + 1));
        if (period >= 0 && interval(i) > kGapPeriods * period)
            breaks << int(i);
    }
    return breaks;
}

// Piece 0 is the permanent series made in the constructor; piece k lies at index k - 1 of the
// list. Pieces are kept and reused by later redraws, and each copies the first one's name, pen and
// axes to look like the same line.
QLineSeries *TrendWindow::line(bool humidity, int k)
{
    QLineSeries *first = humidity ? m_humidity : m_temperature;
    if (k == 0)
        return first;
    QList<QLineSeries *> &more = humidity ? m_humidityLines : m_temperatureLines;
    while (more.size() < k) {
        QChart *chart = first->chart();
        auto *piece = new QLineSeries(chart);
        piece->setName(first->name());
        piece->setPen(first->pen());
        chart->addSeries(piece);
        for (QAbstractAxis *axis : first->attachedAxes())
            piece->attachAxis(axis);
        // The legend then names each quantity once, however many pieces it has.
        for (QLegendMarker *marker : chart->legend()->markers(piece))
            marker->setVisible(false);
        connect(piece, &QLineSeries::hovered, this,
                [this, humidity](const QPointF &p, bool state) { showHovered(p, state, humidity); });
        more << piece;
    }
    return more[k - 1];
}

void TrendWindow::redraw()
{
    if (m_pause->isChecked())
        return;
    QList<qint64> times;
    times.reserve(qsizetype(m_points.size()));
    for (const Point &p : m_points)
        times << p.timeMs;
    const QList<int> breaks = lineBreaks(times);
    QList<QPointF> temperature;
    QList<QPointF> humidity;
    int piece = 0;
    // Hands the points gathered so far to the current piece of both quantities; the exchange
    // leaves the lists empty for the next piece. Index 0 is never a break, so no empty piece is
    // drawn before the first point.
    const auto draw = [&] {
        line(false, piece)->replace(std::exchange(temperature, {}));
        line(true, piece)->replace(std::exchange(humidity, {}));
        ++piece;
    };
    // These ranges stand only when there are no points; the first point replaces them.
    double tMin = 0, tMax = 1, hMin = 0, hMax = 1;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const Point &p = m_points[i];
        if (breaks.contains(int(i)))
            draw();
        temperature << QPointF(double(p.timeMs), p.temperature);
        humidity << QPointF(double(p.timeMs), p.humidity);
        tMin = i == 0 ? p.temperature : std::min(tMin, p.temperature);
        tMax = i == 0 ? p.temperature : std::max(tMax, p.temperature);
        hMin = i == 0 ? p.humidity : std::min(hMin, p.humidity);
        hMax = i == 0 ? p.humidity : std::max(hMax, p.humidity);
    }
    draw();
    m_lines = m_points.empty() ? 0 : piece;
    // Pieces no longer needed are emptied.
    for (int k = piece; k <= int(m_temperatureLines.size()); ++k) {
        line(false, k)->clear();
        line(true, k)->clear();
    }
    const qint64 newest = m_points.empty() ? QDateTime::currentMSecsSinceEpoch() : m_points.back().timeMs;
    showTimes(newest - spanMs(), newest);
    // The margins keep a range open when all values are equal: a constant 25 ℃ gives 24.5 to 25.5.
    const auto [temperatureScale, humidityScale] = axisticks::sharedScales(tMin - 0.5, tMax + 0.5, hMin - 1, hMax + 1);
    for (auto [axis, scale] : {std::pair{m_temperatureAxis, temperatureScale}, std::pair{m_humidityAxis, humidityScale}}) {
        axis->setRange(scale.low, scale.high());
        axis->setTickCount(scale.intervals + 1);
        // Two decimals in the step give "%.2f"; a whole step still shows one.
        axis->setLabelFormat(QStringLiteral("%.%1f").arg(std::max(1, axisticks::decimals(scale.step))));
    }
}

void TrendWindow::showTimes(qint64 startMs, qint64 endMs)
{
    const qint64 step = axisticks::timeStep(endMs - startMs);
    const QString format = step < 60'000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(endMs);
    // The offset from UTC makes the ticks round in local time; the one at the end of the range
    // serves for all of it.
    const QList<qint64> ticks = axisticks::timeTicks(startMs, endMs, step, end.offsetFromUtc());
    // A category axis needs unique labels and rising end values, so the old categories go before
    // the new ones are appended.
    for (const QString &label : m_timeAxis->categoriesLabels())
        m_timeAxis->remove(label);
    m_timeAxis->setStartValue(double(startMs));
    for (const qint64 tick : ticks)
        m_timeAxis->append(QDateTime::fromMSecsSinceEpoch(tick).toString(format), double(tick));
    m_timeAxis->setRange(double(startMs), double(endMs));
}

void TrendWindow::showHovered(const QPointF &point, bool state, bool humidity)
{
    if (!state) {
        m_readout->clear();
        return;
    }
    // The x value is milliseconds since the epoch, as redraw stored it.
    const QString time = QDateTime::fromMSecsSinceEpoch(qint64(point.x())).toString(QStringLiteral("HH:mm:ss"));
    m_readout->setText(humidity ? QStringLiteral("%1  湿度 %2 %").arg(time, QString::number(point.y(), 'f', 2))
                                : QStringLiteral("%1  温度 %2 ℃").arg(time, QString::number(point.y(), 'f', 2)));
}
