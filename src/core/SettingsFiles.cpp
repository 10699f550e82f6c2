/*
 * Fixes both settings paths at construction and hands the reading and writing to commset and
 * portoptions.
 */
#include "core/SettingsFiles.h"

SettingsFiles::SettingsFiles(const commset::Paths &paths)
    : m_comm(paths)
    , m_ports(portoptions::pathBeside(paths.write))
{
}

// One path serves both roles, so a read sees what the last save wrote.
SettingsFiles::SettingsFiles(const QString &commSetPath)
    : SettingsFiles(commset::Paths{commSetPath, commSetPath})
{
}

SettingsFiles SettingsFiles::forProgram(const QString &exeDir)
{
    return SettingsFiles(commset::locateFor(exeDir));
}

SettingsFiles SettingsFiles::forReading(const QString &exeDir)
{
    return SettingsFiles(commset::locateForReading(exeDir));
}

bool SettingsFiles::writeCommSet(commset::Values values, QString *error) const
{
    return commset::write(m_comm.write, values, error);
}

portoptions::Options SettingsFiles::readPortOptions() const
{
    // An empty result becomes default options, so callers cannot tell a missing file from one that
    // holds the defaults.
    return portoptions::read(m_ports).value_or(portoptions::Options{});
}

bool SettingsFiles::writePortOptions(const portoptions::Options &options, QString *error) const
{
    return portoptions::write(m_ports, options, error);
}
