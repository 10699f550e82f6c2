#pragma once

#include "core/Reading.h"
#include "modules/TrendView.h"

#include <QTimer>
#include <QWidget>

#include <QList>

#include <deque>

class QCheckBox;
class QCategoryAxis;
class QComboBox;
class QLabel;
class QLineSeries;
class QValueAxis;

// "趋势图": temperature and humidity against time on two axes, over the last
// 10 minutes by default (1 minute to 24 hours), with a pause and a read-out
// of the point under the mouse. Ticks fall at round values, both value axes
// on one grid, and at round times. The lines break where no reading was
// taken for more than a few periods (a scan, a pause, a lost line). Keeps at most kMaxPoints points: older
// ones are thinned out, and those beyond the span dropped. Opened the first
// time, it goes beside the main window. Built into the trend module, the only
// code that uses Qt Charts; the main window sees it as a TrendView.
class TrendWindow : public QWidget, public TrendView
{
    Q_OBJECT

public:
    static constexpr int kMaxPoints = 2000;
    // A gap: more than this many times the interval between readings on
    // either side of it, whichever is shorter.
    static constexpr int kGapPeriods = 3;

    // The indexes of the readings (times in ms, in order) that start a new
    // piece of line, after a gap.
    static QList<int> lineBreaks(const QList<qint64> &timesMs);

    explicit TrendWindow(QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void addReading(const Reading &reading) override;
    int pointCount() const { return static_cast<int>(m_points.size()); }
    qint64 spanMs() const;
    // The pieces of line drawn for each of temperature and humidity.
    int lineCount() const { return m_lines; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Point
    {
        qint64 timeMs;
        double temperature;
        double humidity;
    };
    void trim();
    void redraw();
    // The time axis from startMs to endMs, ticks at round times of day.
    void showTimes(qint64 startMs, qint64 endMs);
    void showHovered(const QPointF &point, bool state, bool humidity);
    // The k-th piece of line of a quantity, made when first needed.
    QLineSeries *line(bool humidity, int k);

    std::deque<Point> m_points;
    QLineSeries *m_temperature = nullptr;
    QLineSeries *m_humidity = nullptr;
    QList<QLineSeries *> m_temperatureLines; // the pieces after the first
    QList<QLineSeries *> m_humidityLines;
    int m_lines = 0;
    QCategoryAxis *m_timeAxis = nullptr;
    QValueAxis *m_temperatureAxis = nullptr;
    QValueAxis *m_humidityAxis = nullptr;
    QComboBox *m_span = nullptr;
    QCheckBox *m_pause = nullptr;
    QLabel *m_readout = nullptr;
    QTimer m_redraw;
    bool m_placed = false;
};
