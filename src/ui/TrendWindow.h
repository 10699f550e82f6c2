#pragma once

#include "core/Reading.h"

#include <QTimer>
#include <QWidget>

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
// on one grid, and at round times. Keeps at most kMaxPoints points: older
// ones are thinned out, and those beyond the span dropped. Opened the first
// time, it goes beside the main window.
class TrendWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxPoints = 2000;

    explicit TrendWindow(QWidget *parent = nullptr);

    void addReading(const Reading &reading);
    int pointCount() const { return static_cast<int>(m_points.size()); }
    qint64 spanMs() const;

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

    std::deque<Point> m_points;
    QLineSeries *m_temperature = nullptr;
    QLineSeries *m_humidity = nullptr;
    QCategoryAxis *m_timeAxis = nullptr;
    QValueAxis *m_temperatureAxis = nullptr;
    QValueAxis *m_humidityAxis = nullptr;
    QComboBox *m_span = nullptr;
    QCheckBox *m_pause = nullptr;
    QLabel *m_readout = nullptr;
    QTimer m_redraw;
    bool m_placed = false;
};
