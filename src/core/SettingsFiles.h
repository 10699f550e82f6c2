#pragma once

#include "core/CommSettings.h"
#include "core/PortOptions.h"

#include <QString>

#include <optional>

// The tool's two settings files, the one place the window and the command
// line find, read and write them: comm.set (the port and rate "保存设置"
// saves) and ports.set (the port mapping and the echo option), kept beside
// the comm.set that saving writes. Both are replaced through the file rule
// (fileguard).
class SettingsFiles
{
public:
    // comm.set read from paths.read and saved to paths.write.
    explicit SettingsFiles(const commset::Paths &paths);
    // comm.set read from and saved to commSetPath.
    explicit SettingsFiles(const QString &commSetPath);

    // The files of the program in exeDir (commset::locateFor): makes the
    // folder that saving writes into. For the window.
    static SettingsFiles forProgram(const QString &exeDir);
    // The same files, found without making any file or folder. For a face
    // that only reads them (the command line).
    static SettingsFiles forReading(const QString &exeDir);

    std::optional<commset::Values> readCommSet() const { return commset::read(m_comm.read); }
    bool writeCommSet(commset::Values values, QString *error) const;
    QString commSetPath() const { return m_comm.write; }

    // What ports.set holds; the defaults (no mapping, echo off) when it is
    // missing or refused.
    portoptions::Options readPortOptions() const;
    bool writePortOptions(const portoptions::Options &options, QString *error) const;
    // Empty when there is nowhere to save.
    QString portOptionsPath() const { return m_ports; }

private:
    commset::Paths m_comm;
    QString m_ports;
};
