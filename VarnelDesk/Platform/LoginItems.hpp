#pragma once

#include <QString>

#include <optional>

// Starting this application when the user logs in. Main thread.
class LoginItems {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItems() = default;

    virtual Status status() = 0;
    // The program the login item starts.
    virtual QString program() const = 0;
    // Each answers no text on success, otherwise a sentence saying what failed.
    virtual std::optional<QString> registerMainApp() = 0;
    virtual std::optional<QString> unregisterMainApp() = 0;
    // The file that makes this application start at login, for the user to read; none where there is no such file.
    virtual std::optional<QString> entryLocation() const { return std::nullopt; }
};
