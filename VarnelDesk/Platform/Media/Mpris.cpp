/*
 * Asks the bus daemon who owns a name and sends method calls to a player's object, each as a
 * blocking call bounded by callTimeout. owner() turns a service name into a unique name and
 * process id; call() accepts such a name, and getProperty() and setProperty() go through it.
 * Failures come back as messages, not exceptions, so a reply goes to propertyValue() for its
 * content or to outcomeOf() for how the call ended. No state is kept between calls.
 */
#include "Platform/Media/Mpris.hpp"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusVariant>

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage askBus(const QDBusConnection& bus, const QString& method, const QString& name) {
    QDBusMessage message = QDBusMessage::createMethodCall(busService, busPath, busService, method);
    message << name;
    return bus.call(message, QDBus::Block, int(Mpris::callTimeout.count()));
}

} // namespace

std::optional<Mpris::Owner> Mpris::owner(const QDBusConnection& bus, const QString& service) {
    const QDBusMessage name = askBus(bus, QStringLiteral("GetNameOwner"), service);
    if (name.type() != QDBusMessage::ReplyMessage || name.arguments().isEmpty())
        return std::nullopt;
    // The second question names the unique name, not the service: should the service change hands
    // in between, the pid still belongs to the owner found here, or the lookup fails.
    Owner found{name.arguments().constFirst().toString(), 0};
    const QDBusMessage pid = askBus(bus, QStringLiteral("GetConnectionUnixProcessID"), found.uniqueName);
    if (pid.type() != QDBusMessage::ReplyMessage || pid.arguments().isEmpty())
        return std::nullopt; // gone between the two questions
    found.pid = qint32(pid.arguments().constFirst().toUInt());
    return found;
}

// A question that fails or times out also gives false, so false alone does not prove that the name
// is free.
bool Mpris::hasOwner(const QDBusConnection& bus, const QString& service) {
    const QDBusMessage reply = askBus(bus, QStringLiteral("NameHasOwner"), service);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

QDBusMessage Mpris::call(const QDBusConnection& bus, const QString& uniqueName, const QString& interface,
                         const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(uniqueName, objectPath, interface, method);
    message.setArguments(arguments);
    // Spotify starts through its desktop entry, never because a call named it.
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, int(callTimeout.count()));
}

QDBusMessage Mpris::getProperty(const QDBusConnection& bus, const QString& uniqueName, const QString& property) {
    return call(bus, uniqueName, propertiesInterface, QStringLiteral("Get"), {playerInterface, property});
}

QDBusMessage Mpris::setProperty(const QDBusConnection& bus, const QString& uniqueName, const QString& property,
                                const QVariant& value) {
    // Set takes its value as a variant; without the QDBusVariant wrapper the bare type would be
    // sent and the signature would not match.
    return call(bus, uniqueName, propertiesInterface, QStringLiteral("Set"),
                {playerInterface, property, QVariant::fromValue(QDBusVariant(value))});
}

QVariant Mpris::propertyValue(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    // Qt hands over container types still marshalled, as a QDBusArgument. Only maps are unpacked
    // here; an array or structure is returned as the QDBusArgument itself.
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = qvariant_cast<QDBusArgument>(value);
        if (argument.currentType() == QDBusArgument::MapType)
            return qdbus_cast<QVariantMap>(argument);
    }
    return value;
}

bool Mpris::isUnowned(const QDBusMessage& reply) {
    // Without auto-start the bus says NameHasNoOwner; a bus that would have started something, ServiceUnknown.
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == u"org.freedesktop.DBus.Error.NameHasNoOwner" ||
            QDBusError(reply).type() == QDBusError::ServiceUnknown);
}

Mpris::Outcome Mpris::outcomeOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Outcome::answered;
    // Must come before the switch: QDBusError has no type for NameHasNoOwner, so it would fall to
    // the default and count as refused.
    if (isUnowned(reply))
        return Outcome::gone;
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
        return Outcome::gone;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return Outcome::silent;
    case QDBusError::Disconnected:
        return Outcome::disconnected;
    default:
        return Outcome::refused;
    }
}
