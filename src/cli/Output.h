#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Where the command line writes. Results go to stdout, a line at a time,
// each in one write to the system; every write is checked, and the first
// that fails is kept with the system's reason, after which nothing more is
// written there. Diagnoses, notes and the summary go to stderr. What runs
// only on failures and notes is marked cold, out of the way of a poll's
// lines.
namespace cli {

class Output
{
public:
    // False once a write to stdout has failed (or the first time it does).
    bool result(const QString &line);
    bool result(QByteArrayView utf8Line);
    bool failed() const { return m_failed; }
    // "cannot write the results: No space left on device", once failed.
    QString failure() const;

    // Every line goes to the system as it is written, in one write: called
    // once, before anything is written.
    static void useUnbufferedStreams();

    Q_DECL_COLD_FUNCTION static void note(const QString &line);
    Q_DECL_COLD_FUNCTION static void notes(const QStringList &lines);

private:
    Q_DECL_COLD_FUNCTION void fail();

    bool m_failed = false;
    QString m_reason;
};

} // namespace cli
