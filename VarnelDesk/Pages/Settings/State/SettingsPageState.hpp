#pragma once

#include "Runtime/Notice.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Autostart.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "ViewKit/State/KeyboardControl.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// What the Settings page shows and does, apart from its widgets. It keeps no copy of the settings: every switch reads
// the model's document, and every change is one save of the whole document.
class SettingsPageState final : public QObject {
    Q_OBJECT

public:
    // The four switches over the settings document, in page order.
    enum class Option { startReceiverOnLaunch, returnToZEDI, restoreExternalOutput, maskTransition };
    // What a status text means; the page picks the colour.
    enum class Tone { secondary, success, warning, error };

    struct PermissionRow {
        QString title;
        QString status;
        Tone tone = Tone::secondary;
        // Whether the row offers its action: "Request Access", or "Turn On" for Impress control.
        bool canRequest = false;
        bool operator==(const PermissionRow&) const = default;
    };

    static inline const QString portRangeError = QStringLiteral("Enter a UDP port from 1 to 65535.");

    // Where the login item's program lies decides whether launch at login can be set up.
    SettingsPageState(VarnelModel& model, ProductPermissions& permissions, Autostart& autostart,
                      QObject* parent = nullptr);

    static QString title(Option option);
    bool isOn(Option option) const;
    // An unavailable switch is disabled but still shows the stored value.
    bool isUnavailable(Option option) const;
    // Why an unavailable switch cannot be changed: the switch it waits for; nothing while it is available.
    std::optional<QString> unavailableReason(Option option) const;
    void setOption(Option option, bool on);

    // The text of the port field.
    const QString& portText() const { return m_portText; }
    void setPortText(const QString& text);
    bool isPortEditable() const;
    bool canApplyPort() const;
    void applyPort();
    // The port the text names: an optional sign, then ASCII digits only, from 1 to 65535.
    static std::optional<quint16> parsePort(const QString& text);

    // Why the port field's text was refused, shown under the field until the text changes; empty for none.
    const QString& portError() const { return m_portError; }
    // The last save error from this page, shown in the bottom banner; empty for none.
    const QString& error() const { return m_error; }

    Autostart::Status loginStatus() const { return m_login; }
    bool isLoginOn() const;
    bool isLoginUnavailable() const;
    bool isLoginBusy() const { return m_loginBusy; }
    const QString& loginError() const { return m_loginError; }
    // At most one caption under the login switch.
    std::optional<QString> loginCaption() const;
    std::optional<QString> loginLocationIssue() const { return locationIssue(m_autostart.program()); }
    // A copy run from a temporary folder would register a login item that soon points nowhere.
    static std::optional<QString> locationIssue(const QString& executablePath);
    // Registers or unregisters the login item on a later turn; a second change waits until this one ends.
    void changeLogin(bool enabled);

    PermissionRow accessibilityRow() const;
    // Whether the row shows its Turn On at all. Once used it stays in place, unavailable, rather than vanishing from
    // under the pointer and the focus; where the desktop has no accessibility support it cannot run and is not shown.
    bool showsAccessibilityRequest() const;
    // What the accessibility bus is for, or why it cannot be turned on, or (after turning it on) what else it takes.
    std::optional<QString> accessibilityCaption() const;
    // Keys where the desktop asks the user first, or cannot send them at all; none where they need nothing.
    std::optional<PermissionRow> keyboardRow() const;
    // What keys need on this desktop, or why they cannot be sent now.
    std::optional<QString> keyboardCaption() const;
    // Asks the desktop for keyboard control now, and at each later start.
    void requestKeyboard();
    // One row for each application this platform drives: Spotify.
    QList<PermissionRow> automationRows() const;
    bool showsTimedOutCaption() const;
    void refreshPermissions();
    void requestAccessibility();
    // For Impress: turns its control on once the probe running now has answered, and asks about an acceptor the
    // user set in LibreOffice that it meets.
    void requestAutomation(ProductPermissions::Target target);

    // The acceptor the user set in LibreOffice that Turn On left alone: the page asks whether to replace it with
    // Quorvel's, until it is answered.
    const std::optional<QString>& acceptorQuestion() const { return m_acceptorQuestion; }
    static QString acceptorQuestionTitle();
    // The question's window title: short, as a window manager cuts a long one.
    static inline const QString acceptorQuestionWindowTitle = QStringLiteral("Replace Connection Setting?");
    static QString acceptorQuestionText(const QString& acceptor);
    static inline const QString replaceAcceptorButton = QStringLiteral("Replace Setting");
    static inline const QString keepAcceptorButton = QStringLiteral("Keep Setting");
    // Yes turns Impress control on in place of the user's acceptor; no leaves it as it is and says so.
    void answerAcceptorQuestion(bool replace);

    // The page was shown: the port text, the login status and the permissions are read again.
    void appeared();
    // The application became active: the login status and the permissions are read again; the port text stays.
    void applicationBecameActive();

signals:
    // Anything the page shows may have changed, except the keyboard row.
    void changed();
    // The keyboard row and its caption changed; announcement() tells it too.
    void keyboardChanged();
    // A sentence for a screen reader to say once: what an answer to the acceptor question came to.
    void announcement(const QString& sentence);

private:
    void save(const VarnelSettings& settings);
    void finishLoginChange(bool enabled);
    // A new text in the field: a refusal of the old one no longer applies.
    void showPortText(const QString& text);
    // Sends the Impress probe the user asked for once the running one has answered, and takes its answer.
    void followImpressTurnOn();
    // Reads keyboard control again; a change is told once.
    void followKeyboard();
    // Writes to the log why Impress control is not on (a refused Turn On, settings it will not edit), once each.
    void logImpressFailure();

    VarnelModel& m_model;
    ProductPermissions& m_permissions;
    Autostart& m_autostart;
    QString m_portText;
    QString m_portError;
    QString m_error;
    bool m_accessibilityRequested = false;
    Notice::Subscription m_keyboardChanges;
    std::optional<KeyboardControl> m_keyboard;
    Autostart::Status m_login;
    bool m_loginBusy = false;
    QString m_loginError;

    // A Turn On of Impress the user asked for: `kind` is sent once no probe runs, then its answer is awaited.
    struct ImpressTurnOn {
        ProductPermissions::ProbeKind kind;
        bool sent = false;
    };
    std::optional<ImpressTurnOn> m_impressTurnOn;
    std::optional<QString> m_acceptorQuestion;
    // What the row says of the acceptor left alone, said again when the user keeps it.
    QString m_acceptorKept;
    QString m_impressFailureLogged;
};
