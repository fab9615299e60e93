#pragma once

#include "Platform/LoginItems.hpp"

// The login item as an XDG autostart entry: "<config>/autostart/<name>.desktop" starting this executable.
class HostLoginItems final : public LoginItems {
public:
    // `entryPath` empty: "quorvel.desktop" in the user's autostart folder; `executable` empty: this program.
    explicit HostLoginItems(QString entryPath = {}, QString executable = {});

    Status status() override;
    QString program() const override;
    std::optional<QString> registerMainApp() override;
    std::optional<QString> unregisterMainApp() override;
    // The autostart entry's path.
    std::optional<QString> entryLocation() const override { return entryPath(); }

    // The Exec value that runs `program` with no arguments, quoted and escaped as desktop entries require.
    static QString execValue(const QString& program);

private:
    QString entryPath() const;

    QString m_entryPath;
    QString m_executable;
};
