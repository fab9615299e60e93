#pragma once

#include <QString>

#include <stdexcept>

// A failure reported by a platform service, carrying the platform's own description unchanged (for example the
// error of launching an application). Callers that show it use message().
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
