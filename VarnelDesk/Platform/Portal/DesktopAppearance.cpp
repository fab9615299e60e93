/*
 * Follows the desktop's color scheme over D-Bus without blocking. The constructor subscribes to
 * changes and then sends one asynchronous read; a portal that rejects ReadOne as unknown is asked
 * again with Read. Replies and change signals both end in setScheme, which stores the value and
 * emits only when it differs from the last one.
 */
#include "Platform/Portal/DesktopAppearance.hpp"

#include "Platform/Portal/DesktopPortal.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; ReadOne and SettingChanged one variant.
QVariant unwrapped(QVariant value) {
    // A Read reply takes two passes to reach the number and a ReadOne reply one; the value
    // onSettingChanged passes in has already lost its outer variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {
    if (!m_bus.isConnected())
        return;
    // The bus finds the slot's argument types by name: the variant's must be known first.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the first read leaves no gap in which a change could go unnoticed.
    m_bus.connect(DesktopPortal::service, DesktopPortal::path, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

DesktopAppearance::ColorScheme DesktopAppearance::fromPortalValue(uint value) {
    switch (value) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return ColorScheme::noPreference;
    }
}

void DesktopAppearance::read(const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path, settingsInterface, method);
    message << appearanceGroup << colorSchemeKey;
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) { readAnswered(finished, method); });
}

void DesktopAppearance::readAnswered(QDBusPendingCallWatcher* call, const QString& method) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    // Portals older than version 2 only know Read.
    if (reply.type() == QDBusMessage::ErrorMessage && method == QStringLiteral("ReadOne") &&
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        // Returns before m_answered is set, so the flag waits for the second reply. That call
        // carries the method Read, which fails the test above, so the fallback runs at most once.
        read(QStringLiteral("Read"));
        return;
    }
    m_answered = true;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        setScheme(ColorScheme::noPreference);
        return;
    }
    // toUInt() gives 0 for a value that does not convert, which maps to noPreference.
    setScheme(fromPortalValue(unwrapped(reply.arguments().constFirst()).toUInt()));
}

void DesktopAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    m_answered = true;
    setScheme(fromPortalValue(unwrapped(value.variant()).toUInt()));
}

void DesktopAppearance::setScheme(ColorScheme scheme) {
    // The scheme starts as noPreference, so a first answer of 0 sets m_answered but emits nothing.
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged(scheme);
}
