/*
 * Turns what the keyboard backend reports about availability, needs and consent into the texts and
 * flags a page shows. The consent, adjusted once at the start, picks the status, and availability
 * then refines it where consent alone does not settle whether keys can be sent. The result is a
 * snapshot that does not follow later changes, so it has to be asked for again.
 */
#include "ViewKit/State/KeyboardControl.hpp"

#include "Platform/SyntheticKeyboard.hpp"

namespace {

// Adds the second sentence after a space, or leaves the first as it is when there is none.
QString joined(const QString& first, const std::optional<QString>& then) {
    return then ? first + u' ' + *then : first;
}

} // namespace

// Returns nothing only when keys can be sent, no consent is involved and there are no needs to
// tell.
std::optional<KeyboardControl> KeyboardControl::of(SyntheticKeyboard& keyboard) {
    const auto unavailable = keyboard.unavailableReason();
    const bool available = !unavailable;
    const QString reason = unavailable.value_or(QString());
    const auto needs = keyboard.accessNeeds();
    KeyboardControl control;
    control.keysAvailable = available;
    // A copy, since the next step may change it; the switch, asksFirst and blockedDetail all go by
    // the changed value.
    KeyboardConsent consent = keyboard.consent();
    // A desktop that offers to ask but tells no consent of its own is off until it says otherwise.
    if (consent == KeyboardConsent::none && !available && keyboard.canRequestAccess())
        consent = KeyboardConsent::off;
    switch (consent) {
    case KeyboardConsent::none:
        if (available && !needs)
            return std::nullopt;
        // Reached with keys available only when there is a need to tell, which then becomes the
        // caption.
        control.status = available ? QStringLiteral("On") : QStringLiteral("Not available");
        control.standing = available ? Standing::good : Standing::problem;
        control.caption = available ? needs.value_or(QString()) : joined(reason, needs);
        control.announcement = available ? QStringLiteral("Keyboard control is on.")
                                         : QStringLiteral("Keyboard control is not available. ") + reason;
        break;
    case KeyboardConsent::off:
        control.status = QStringLiteral("Off");
        control.standing = Standing::attention;
        control.canTurnOn = keyboard.canRequestAccess();
        control.caption = needs.value_or(QString());
        control.announcement = QStringLiteral("Keyboard control is off.");
        break;
    // canTurnOn stays false here, so no second request is offered while the dialog is open.
    case KeyboardConsent::asking:
        control.status = QStringLiteral("Waiting for your answer");
        control.standing = Standing::pending;
        control.caption = QStringLiteral("The desktop is asking whether Quorvel may use the keyboard. Answer its "
                                         "dialog to turn keyboard control on.");
        control.announcement = control.caption;
        break;
    case KeyboardConsent::refused:
        control.status = QStringLiteral("Not allowed");
        control.standing = Standing::problem;
        control.canTurnOn = keyboard.canRequestAccess();
        control.caption =
            joined(QStringLiteral("The desktop did not allow keyboard control. Turn On asks again."), needs);
        control.announcement = QStringLiteral("Keyboard control was not allowed.");
        break;
    case KeyboardConsent::given:
        // Allowed, yet keys may still wait for something else, such as knowing which app is in front.
        control.status = QStringLiteral("On");
        control.standing = available ? Standing::good : Standing::attention;
        control.caption = available ? needs.value_or(QString()) : joined(reason, needs);
        control.announcement = available
                                   ? QStringLiteral("Keyboard control is on.")
                                   : QStringLiteral("Keyboard control is on, but keys cannot be sent yet. ") + reason;
        break;
    }
    // A desktop moved from none to off above counts as one that asks.
    control.asksFirst = consent != KeyboardConsent::none;
    if (!available) {
        // With none or given, the user's consent is not what holds the keys back, so the text does
        // not ask for keyboard control; with off, asking or refused it does.
        control.blockedDetail = consent == KeyboardConsent::none || consent == KeyboardConsent::given
                                    ? QStringLiteral("Keys cannot be sent")
                                    : QStringLiteral("Keyboard control required");
    }
    return control;
}
