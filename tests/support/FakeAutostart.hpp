#pragma once

#include "Platform/Autostart.hpp"

// A login item in memory with scripted failures, for an installed program unless told otherwise.
class FakeAutostart final : public Autostart {
public:
    void setProgram(QString program) { m_program = std::move(program); }
    void setStatus(Status status) { m_status = status; }
    void setEnableFailure(std::optional<QString> failure) { m_enableFailure = std::move(failure); }
    void setDisableFailure(std::optional<QString> failure) { m_disableFailure = std::move(failure); }
    void setEntryLocation(std::optional<QString> location) { m_entryLocation = std::move(location); }
    // A registration that reports success and changes nothing, as an entry the desktop then ignores would.
    void setEnableIgnored(bool ignored) { m_enableIgnored = ignored; }
    void setStartsInstalledProgram(bool installed) { m_installed = installed; }
    // What the present entry starts; a registration writes this copy's program there.
    void setRegisteredProgram(std::optional<QString> program) { m_registered = std::move(program); }

    Status status() override { return m_status; }
    QString program() const override { return m_program; }
    bool startsInstalledProgram() const override { return m_installed; }
    std::optional<QString> registeredProgram() const override { return m_registered; }
    std::optional<QString> enable() override {
        if (!m_enableFailure && !m_enableIgnored) {
            m_status = Status::enabled;
            m_registered = m_installed ? QStringLiteral("quorvel") : m_program;
        }
        return m_enableFailure;
    }
    std::optional<QString> disable() override {
        if (!m_disableFailure)
            m_status = Status::disabled;
        return m_disableFailure;
    }

    std::optional<QString> entryLocation() const override { return m_entryLocation; }

private:
    QString m_program = QStringLiteral("/usr/bin/quorvel");
    std::optional<QString> m_entryLocation;
    Status m_status = Status::disabled;
    std::optional<QString> m_enableFailure;
    std::optional<QString> m_disableFailure;
    bool m_enableIgnored = false;
    bool m_installed = true;
    std::optional<QString> m_registered;
};
