#pragma once

#include "Platform/Autostart.hpp"

#include <QByteArray>

// The login item as an XDG autostart entry, "<config>/autostart/quorvel.desktop" (the name earlier builds wrote, so
// that one entry is ever replaced or removed and none stays behind). Where this executable is the installed program
// (its desktop entry is in the XDG application folders and "quorvel" on the PATH is this file) the entry starts the
// installed program by name; otherwise it starts this executable by its path.
class XdgAutostart final : public Autostart {
public:
    // `entryPath` empty: "quorvel.desktop" in the user's autostart folder; `executable` empty: this program.
    explicit XdgAutostart(QString entryPath = {}, QString executable = {});

    Status status() override;
    QString program() const override;
    bool startsInstalledProgram() const override;
    std::optional<QString> registeredProgram() const override;
    std::optional<QString> enable() override;
    std::optional<QString> disable() override;
    // The autostart entry's path.
    std::optional<QString> entryLocation() const override { return entryPath(); }

    // The Exec value that runs `program` with no arguments, quoted and escaped as desktop entries require.
    static QString execValue(const QString& program);
    // The autostart entry registering writes now.
    QByteArray entryText() const;

private:
    QString entryPath() const;

    QString m_entryPath;
    QString m_executable;
};
