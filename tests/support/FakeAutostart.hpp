#pragma once

#include "Platform/Autostart.hpp"

// A login item in memory with scripted failures, for an installed program unless told otherwise.
class FakeAutostart final : public Autostart {
public:
    void setProgram(QString program) { m_program = std::move(program); }
    void setStatus(Status status) { m_status = status; }
    void setRegisterFailure(std::optional<QString> failure) { m_registerFailure = std::move(failure); }
    void setUnregisterFailure(std::optional<QString> failure) { m_unregisterFailure = std::move(failure); }
    void setEntryLocation(std::optional<QString> location) { m_entryLocation = std::move(location); }
    // A registration that reports success and changes nothing, as an entry the desktop then ignores would.
    void setRegisterIgnored(bool ignored) { m_registerIgnored = ignored; }
    void setStartsInstalledProgram(bool installed) { m_installed = installed; }
    // What the present entry starts; a registration writes this copy's program there.
    void setRegisteredProgram(std::optional<QString> program) { m_registered = std::move(program); }

    Status status() override { return m_status; }
    QString program() const override { return m_program; }
    bool startsInstalledProgram() const override { return m_installed; }
    std::optional<QString> registeredProgram() const override { return m_registered; }
    std::optional<QString> registerMainApp() override {
        if (!m_registerFailure && !m_registerIgnored) {
            m_status = Status::enabled;
            m_registered = m_installed ? QStringLiteral("quorvel") : m_program;
        }
        return m_registerFailure;
    }
    std::optional<QString> unregisterMainApp() override {
        if (!m_unregisterFailure)
            m_status = Status::notRegistered;
        return m_unregisterFailure;
    }

    std::optional<QString> entryLocation() const override { return m_entryLocation; }

private:
    QString m_program = QStringLiteral("/usr/bin/quorvel");
    std::optional<QString> m_entryLocation;
    Status m_status = Status::notRegistered;
    std::optional<QString> m_registerFailure;
    std::optional<QString> m_unregisterFailure;
    bool m_registerIgnored = false;
    bool m_installed = true;
    std::optional<QString> m_registered;
};
