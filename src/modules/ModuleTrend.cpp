/*
 * Makes the trend window through an entry looked up in the trend module at run time; only the
 * TrendView interface is needed here.
 */
#include "modules/Modules.h"

#include "modules/ModuleLoader.h"
#include "modules/TrendView.h"

namespace modules {

TrendView *newTrendWindow(QWidget *parent, QString *error)
{
    using Make = TrendView *(*)(QWidget *);
    const auto make = reinterpret_cast<Make>(resolve(QStringLiteral(HYGROBENCH_TREND_MODULE),
                                                     HYGROBENCH_TREND_VERSION_ENTRY, kTrendModuleVersion,
                                                     HYGROBENCH_TREND_WINDOW_ENTRY, error));
    // When resolve gives null, nothing is called and parent gains no child.
    return make ? make(parent) : nullptr;
}

} // namespace modules
