#pragma once

#include "Platform/AppleEvents.hpp"

#include <QHash>
#include <QStringList>

#include <functional>
#include <mutex>

// Scripted consent answers per bundle identifier (not running, -600, unless set) and a record of the queries.
// Events go to the responder a test installs (FakeSpotify has one); without one every send fails with -600.
class FakeAppleEvents final : public AppleEvents {
public:
    using Responder = std::function<AppleEventReply(const AppleEventRequest&)>;
    void setResponder(Responder responder) {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }
    AppleEventReply send(const AppleEventRequest& request) override {
        Responder responder;
        {
            std::lock_guard lock(m_mutex);
            responder = m_responder;
        }
        if (!responder)
            throw AppleEventError(applicationNotRunning);
        return responder(request);
    }

    void setAutomationPermission(const QString& bundleIdentifier, qint32 code) {
        std::lock_guard lock(m_mutex);
        m_permissions.insert(bundleIdentifier, code);
    }
    QStringList permissionQueries() const {
        std::lock_guard lock(m_mutex);
        return m_queries;
    }

    qint32 automationPermission(const QString& bundleIdentifier, bool askUser) override {
        std::lock_guard lock(m_mutex);
        m_queries.append(askUser ? bundleIdentifier + QStringLiteral(" (asking)") : bundleIdentifier);
        return m_permissions.value(bundleIdentifier, applicationNotRunning);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, qint32> m_permissions;
    QStringList m_queries;
    Responder m_responder;
};
