// The trend module's entries, the only symbols it exports.
#include "modules/TrendView.h"
#include "ui/TrendWindow.h"

extern "C" {

Q_DECL_EXPORT int hygrobench_trend_version()
{
    return kTrendModuleVersion;
}

Q_DECL_EXPORT TrendView *hygrobench_trend_window(QWidget *parent)
{
    return new TrendWindow(parent);
}

}
