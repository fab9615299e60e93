/*
 * Obtains a keyboard from the desktop portal through three chained requests, CreateSession,
 * SelectDevices and Start, and then sends key events to the session. callPortal sends each
 * request, and onResponse takes its answer and makes the next; m_step and m_requestPath describe
 * the request under way. Once the state is on, keys go out through sendKey, which blocks for each
 * answer, or through postKeys, which fills m_posted for sendNextKey to drain one answer at a time.
 * The session handle is shared between threads under m_mutex, while the queue and the request
 * steps belong to this object's thread.
 */
#include "Platform/Portal/PortalRemoteDesktop.hpp"

#include "Platform/KeyValueStore.hpp"
#include "Platform/Portal/DesktopPortal.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>
#include <QThread>

namespace {

const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// A bit in the portal's device masks, so it is tested with &: a mask of 3 includes the keyboard, a
// mask of 2 does not. It is a uint because QtDBus picks the wire type from the C++ type.
constexpr uint keyboardDevice = 1;
// Kept until the user revokes it, where the portal keeps consent at all.
constexpr uint persistUntilRevoked = 2;
constexpr uint responseSuccess = 0;
constexpr uint responseCancelled = 1;

QDBusMessage portalCall(const QString& interface, const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path, interface, method);
    message.setArguments(arguments);
    return message;
}

// The C++ types of the arguments fix the D-Bus signature: the code goes as a signed int and the
// key's state as an unsigned one, 1 for a press and 0 for a release.
QDBusMessage keyCall(const QString& session, int evdevCode, bool pressed) {
    return portalCall(remoteDesktopInterface, QStringLiteral("NotifyKeyboardKeycode"),
                      {QDBusObjectPath(session), QVariantMap(), evdevCode, uint(pressed)});
}

// An evdev code, as keyCall takes; X11 keycodes are 8 higher, so the same key is 50 there.
constexpr int leftShift = 42;

// Takes a path sent either as a D-Bus object path or as a plain string. A missing value gives an
// empty text, which the create step treats as a failure.
QString pathText(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

PortalRemoteDesktop::PortalRemoteDesktop(const QDBusConnection& bus, KeyValueStore* defaults, QObject* parent)
    : QObject(parent), m_bus(bus), m_defaults(defaults) {
    readVersion();
}

PortalRemoteDesktop::~PortalRemoteDesktop() {
    close();
}

// The exchange makes the signal go out only on a real change, so setting the same state twice
// notifies once.
void PortalRemoteDesktop::setState(State state) {
    if (m_state.exchange(state) != state)
        emit stateChanged();
}

// Asks for the device types first and the version after them, both without blocking. The state
// stays at checking until the second answer, so m_version is already set when listeners hear of
// the change to off.
void PortalRemoteDesktop::readVersion() {
    if (!m_bus.isConnected()) {
        setState(State::unavailable);
        return;
    }
    const auto get = [](const QString& property) {
        return portalCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {remoteDesktopInterface, property});
    };
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get(QStringLiteral("AvailableDeviceTypes"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, get](QDBusPendingCallWatcher* types) {
        types->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *types;
        if (reply.isError() || !(reply.value().variant().toUInt() & keyboardDevice)) {
            setState(State::unavailable);
            return;
        }
        auto* versionWatcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get(QStringLiteral("version"))), this);
        connect(versionWatcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> version = *call;
            // A portal that does not tell its version counts as version 1, so keepsConsent() is
            // false and no restore token is offered to it.
            m_version = version.isError() ? 1 : int(version.value().variant().toUInt());
            setState(State::off);
            if (m_wanted)
                requestKeyboard();
        });
    });
}

QString PortalRemoteDesktop::nextToken() {
    return QStringLiteral("quorvel%1").arg(++m_tokens);
}

// Builds the path on which the answer will come, from the bus name without its colon and with dots
// turned into underscores: ":1.42" and "quorvel3" give ".../request/1_42/quorvel3".
QString PortalRemoteDesktop::requestPath(const QString& token) const {
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// While the portal is still being checked, the wish is only noted in m_wanted, and readVersion
// calls this again once the state is off. After a refusal the user may be asked again.
void PortalRemoteDesktop::requestKeyboard() {
    switch (m_state) {
    case State::checking:
        m_wanted = true;
        return;
    case State::unavailable:
    case State::asking:
    case State::on:
        return;
    case State::off:
    case State::refused:
        break;
    }
    m_wanted = false;
    // Set before the call goes out, so that a second request made meanwhile returns at the switch
    // and opens no second session.
    setState(State::asking);
    const QString token = nextToken();
    callPortal(
        Step::create, QStringLiteral("CreateSession"),
        {QVariantMap{{QStringLiteral("handle_token"), token},
                     {QStringLiteral("session_handle_token"), QStringLiteral("quorvel_keyboard%1").arg(m_tokens)}}});
}

// Each step answers on a request object whose path follows from its handle token, so the answer is listened for
// before the call goes out.
void PortalRemoteDesktop::callPortal(Step step, const QString& method, const QVariantList& arguments) {
    // The last argument must be the options map with its handle_token, since the path to listen on
    // is worked out from it.
    const QString token = arguments.constLast().toMap().value(QStringLiteral("handle_token")).toString();
    m_step = step;
    m_requestPath = requestPath(token);
    m_bus.connect(DesktopPortal::service, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(portalCall(remoteDesktopInterface, method, arguments)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step, method](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // An error counts only while its own step is still the current one; once the answer has
        // come and the step has moved on, a late error must not end the session.
        if (call->isError() && m_step == step) {
            qWarning().noquote() << "The remote desktop portal refused" << method << ":" << call->error().message();
            fail(State::unavailable);
        }
    });
}

// The common way out of a failed request: stops listening for its answer, closes a session that
// may already exist, and sets the state last, so that listeners find the handle already gone.
void PortalRemoteDesktop::fail(State state) {
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(DesktopPortal::service, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
    m_requestPath.clear();
    m_step = Step::none;
    close();
    setState(state);
}

void PortalRemoteDesktop::onResponse(uint response, const QVariantMap& results) {
    // The step is read and then cleared before anything else, because callPortal below sets m_step
    // and m_requestPath anew for the next request; clearing them afterwards would lose that
    // request.
    const Step step = m_step;
    m_bus.disconnect(DesktopPortal::service, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_requestPath.clear();
    m_step = Step::none;
    if (response != responseSuccess) {
        // Only a cancelled request counts as the user's no. Any other failure goes back to off,
        // and requestKeyboard() can ask again from either state.
        fail(response == responseCancelled ? State::refused : State::off);
        return;
    }
    switch (step) {
    case Step::none:
        return;
    case Step::create: {
        const QString session = pathText(results.value(QStringLiteral("session_handle")));
        if (session.isEmpty()) {
            fail(State::unavailable);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_session = session;
        }
        // Listened for from the moment the session exists, so a session ended by the desktop while
        // the user is still being asked is noticed too.
        m_bus.connect(DesktopPortal::service, session, sessionInterface, QStringLiteral("Closed"), this,
                      SLOT(onSessionClosed()));
        QVariantMap options{{QStringLiteral("handle_token"), nextToken()}, {QStringLiteral("types"), keyboardDevice}};
        if (keepsConsent()) {
            options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
            const auto token = m_defaults ? m_defaults->value(restoreTokenKey) : std::nullopt;
            if (token && !token->toString().isEmpty())
                options.insert(QStringLiteral("restore_token"), token->toString());
        }
        callPortal(Step::select, QStringLiteral("SelectDevices"), {QDBusObjectPath(session), options});
        return;
    }
    case Step::select: {
        QString session;
        {
            std::lock_guard lock(m_mutex);
            session = m_session;
        }
        callPortal(Step::start, QStringLiteral("Start"),
                   {QDBusObjectPath(session), QString(), QVariantMap{{QStringLiteral("handle_token"), nextToken()}}});
        return;
    }
    case Step::start:
        // Start can succeed without granting a keyboard. That counts as a refusal, and fail()
        // closes the session, which would be of no use.
        if (!(results.value(QStringLiteral("devices")).toUInt() & keyboardDevice)) {
            fail(State::refused);
            return;
        }
        if (const QString token = results.value(QStringLiteral("restore_token")).toString();
            !token.isEmpty() && m_defaults)
            m_defaults->setValue(restoreTokenKey, token);
        // A new session's keyboard is made anew.
        m_primed = false;
        // Comes after m_primed is reset: from here on a sendKey on another thread, or a slot of
        // stateChanged, may send keys at once, and they must find the tap still due.
        setState(State::on);
        primeKeyboard();
        return;
    }
}

// The portal has ended the session itself, so no Close is sent back. The handle is cleared before
// the state changes, and a state such as refused is left as it is.
void PortalRemoteDesktop::onSessionClosed() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_session.isEmpty())
            m_bus.disconnect(DesktopPortal::service, m_session, sessionInterface, QStringLiteral("Closed"), this,
                             SLOT(onSessionClosed()));
        m_session.clear();
    }
    if (m_state == State::on || m_state == State::asking)
        setState(State::off);
}

QString PortalRemoteDesktop::sessionHandle() const {
    std::lock_guard lock(m_mutex);
    return m_session;
}

// Each key waits for the portal's answer: it serves calls on several threads, so keys sent together could overtake
// one another.
bool PortalRemoteDesktop::send(const QString& session, int evdevCode, bool pressed) {
    // An error and a timeout after 2000 ms both come back as something other than a reply, so both
    // count as refused.
    return m_bus.call(keyCall(session, evdevCode, pressed), QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

// The start's Shift tap (see primeKeyboard), sent and waited for.
bool PortalRemoteDesktop::makeKeyboard(const QString& session) {
    return send(session, leftShift, true) && send(session, leftShift, false);
}

bool PortalRemoteDesktop::sendKey(quint32 evdevCode, bool pressed) {
    const QString session = sessionHandle();
    if (m_state != State::on || session.isEmpty())
        return false;
    // Where the tap at the start did not go through, it goes before this key.
    if (!m_primed.exchange(true) && !makeKeyboard(session))
        return false;
    return send(session, int(evdevCode), pressed);
}

bool PortalRemoteDesktop::postKeys(const std::vector<std::pair<quint32, bool>>& keys) {
    if (m_state != State::on || sessionHandle().isEmpty())
        return false;
    // From another thread the keys are copied into a call queued on this object's event loop,
    // which keeps m_posted to one thread. The session may end before that call runs; sendNextKey
    // then drops the keys.
    if (thread() == QThread::currentThread())
        queueKeys(keys);
    else
        QMetaObject::invokeMethod(this, [this, keys] { queueKeys(keys); });
    return true;
}

void PortalRemoteDesktop::queueKeys(const std::vector<std::pair<quint32, bool>>& keys) {
    // Marking the last key below needs at least one key in the queue.
    if (keys.empty())
        return;
    // Where the tap at the start did not go through, it goes before these keys.
    primeKeyboard();
    for (const auto& [code, pressed] : keys)
        m_posted.push_back({code, pressed});
    // Marks where this call's keys end, so that a refusal drops the rest of this call and leaves
    // those of later calls in place.
    m_posted.back().lastOfCall = true;
    sendNextKey();
}

// The desktop makes a session's keyboard only at its first key, and a seat without a keyboard of its own (a machine
// with none plugged in) announces one to its applications only then: they take a moment to set it up and lose the
// keys sent meanwhile. So a lone Shift tap, which does nothing in the application in front, makes it as soon as the
// user allowed it, long before a cue's first key.
void PortalRemoteDesktop::primeKeyboard() {
    if (m_primed.exchange(true))
        return;
    m_posted.push_back({leftShift, true, false, true});
    m_posted.push_back({leftShift, false, true, true});
    sendNextKey();
}

// One key at a time: the portal serves calls on several threads, so keys sent together could overtake one another.
void PortalRemoteDesktop::sendNextKey() {
    // Called after each addition and each answer; it does nothing while an answer is due, as that
    // answer calls it again.
    if (m_keyUnanswered || m_posted.empty())
        return;
    const QString session = sessionHandle();
    if (session.isEmpty()) {
        m_posted.clear();
        return;
    }
    // The key stays at the front until its answer comes. New keys join at the back, and the queue
    // is not cleared while m_keyUnanswered is set, so the front is still this key when the answer
    // arrives.
    const PostedKey key = m_posted.front();
    m_keyUnanswered = true;
    auto* answer =
        new QDBusPendingCallWatcher(m_bus.asyncCall(keyCall(session, int(key.evdevCode), key.pressed), 2000), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer] {
        answer->deleteLater();
        m_keyUnanswered = false;
        PostedKey sent = m_posted.front();
        m_posted.pop_front();
        if (answer->isError()) {
            // A refused tap is tried again before the next keys.
            if (sent.primes)
                m_primed = false;
            // Drops keys up to and including the one marked lastOfCall: if the second of four is
            // refused, the third and fourth go too. If the refused key was itself the last,
            // nothing more is dropped.
            while (!sent.lastOfCall && !m_posted.empty()) {
                sent = m_posted.front();
                m_posted.pop_front();
            }
        }
        sendNextKey();
    });
}

// Takes the handle out under the lock and talks to the bus after releasing it, so a second call
// finds no session and returns. It stops listening for Closed first, so that its own closing does
// not come back as onSessionClosed, and it does not wait for the answer.
void PortalRemoteDesktop::close() {
    QString session;
    {
        std::lock_guard lock(m_mutex);
        std::swap(session, m_session);
    }
    if (session.isEmpty())
        return;
    m_bus.disconnect(DesktopPortal::service, session, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed()));
    m_bus.call(
        QDBusMessage::createMethodCall(DesktopPortal::service, session, sessionInterface, QStringLiteral("Close")),
        QDBus::NoBlock);
    if (m_state == State::on)
        setState(State::off);
}
