#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

// Media players on the D-Bus session bus, under the names and paths the MPRIS specification gives them. The calls
// block: never on the main thread, except hasOwner(), one short question to the bus daemon.
namespace Mpris {

inline const QString spotifyService = QStringLiteral("org.mpris.MediaPlayer2.spotify");
inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// How long a player may take to answer one call.
inline constexpr std::chrono::milliseconds callTimeout{2000};

// The process that owns a name on a bus, by its unique name there and its process id.
struct Owner {
    QString uniqueName;
    qint32 pid = 0;
    bool operator==(const Owner&) const = default;
};

// Who owns `service` now; none when nobody does.
std::optional<Owner> owner(const QDBusConnection& bus, const QString& service);
bool hasOwner(const QDBusConnection& bus, const QString& service);

// One call of `method` of `interface` on the player object of `uniqueName` (or of a well-known name, which starts no
// program that owns it), waiting at most callTimeout. The reply may be an error; an answer's service() is the unique
// name of the player that gave it.
QDBusMessage call(const QDBusConnection& bus, const QString& uniqueName, const QString& interface,
                  const QString& method, const QVariantList& arguments = {});
// A property of the player interface, read and written through org.freedesktop.DBus.Properties.
QDBusMessage getProperty(const QDBusConnection& bus, const QString& uniqueName, const QString& property);
QDBusMessage setProperty(const QDBusConnection& bus, const QString& uniqueName, const QString& property,
                         const QVariant& value);
// The value a successful getProperty() reply carries; a dictionary (a{sv}) comes as a QVariantMap.
QVariant propertyValue(const QDBusMessage& reply);

// Whether a call to a name failed because nobody owns the name.
bool isUnowned(const QDBusMessage& reply);

// How a call ended: answered, or the player is gone (nobody has its name any more), did not answer in time, the
// bus itself is gone, or the player refused with an error of its own.
enum class Outcome { answered, gone, silent, disconnected, refused };
Outcome outcomeOf(const QDBusMessage& reply);

} // namespace Mpris
