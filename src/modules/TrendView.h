#pragma once

#include "core/Reading.h"

class QWidget;

// The trend window as the trend module (hygrobench-trend) hands it to the
// main window: pure virtual functions over types of Qt and the core's data,
// no QObject of ours, so it holds across a library loaded at run time. The
// window is a child of the parent it is made with, which deletes it. Change
// kTrendModuleVersion with any change here or in Reading: a module of another
// version is refused.
class TrendView
{
public:
    // The window to show and raise.
    virtual QWidget *widget() = 0;
    virtual void addReading(const Reading &reading) = 0;

protected:
    ~TrendView() = default;
};

constexpr int kTrendModuleVersion = 1;
// The module's entries: int hygrobench_trend_version(),
// TrendView *hygrobench_trend_window(QWidget *parent).
#define HYGROBENCH_TREND_VERSION_ENTRY "hygrobench_trend_version"
#define HYGROBENCH_TREND_WINDOW_ENTRY "hygrobench_trend_window"
