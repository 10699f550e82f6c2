#pragma once

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "core/Scanner.h"

#include <QObject>

class ModbusMaster;

namespace cli {

// scan: the core's Scanner over the chosen rates (the line's rate first) and
// addresses, until a lone sensor is found or, with --all, over the whole bus.
// Each answer is a result line on stdout as it comes; progress (a line a
// rate, with --verbose a line a probe) goes to stderr. Ctrl+C cancels between probes and
// leaves the port as it was. Ends with Success when something answered,
// NoAnswer when nothing did, PortFailure when a rate could not be set or the
// line was lost.
class ScanSession : public QObject
{
    Q_OBJECT

public:
    ScanSession(ModbusMaster *master, const Invocation &run, const LinkSettings &line, QObject *parent = nullptr);

    void start();
    void stop();

signals:
    void finished(int status);

private:
    void onFound(const Scanner::Result &result);
    void onRateStarted(qint32 baud, int addresses);
    void onProgress(int done, int total);
    void onFinished(bool cancelled, const QString &error);

    Scanner m_scanner;
    const Invocation m_run;
    const LinkSettings m_line;
    Output m_output;
};

} // namespace cli
