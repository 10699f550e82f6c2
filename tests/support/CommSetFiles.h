#pragma once

#include <QFile>
#include <QString>

// Makes dir/comm.set readable with the given content but impossible to
// replace, also for root: it is a link to a file whose name has the longest
// length a name may have (255 bytes), and a safe save puts its temporary file
// beside the link's target under that name plus a suffix, which the file
// system refuses as too long. Returns the target's path.
inline QString makeUnreplaceableCommSet(const QString &dir, const QByteArray &content)
{
    const QString target = dir + QLatin1Char('/') + QString(255, QLatin1Char('c'));
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(target));
    file.close();
    if (!QFile::link(QString(255, QLatin1Char('c')), dir + QStringLiteral("/comm.set")))
        qFatal("cannot link comm.set");
    return target;
}
