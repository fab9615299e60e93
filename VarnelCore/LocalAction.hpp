#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

// A user script bound to an OSC address. It runs only once approved, and approval lasts for this run of the
// program alone: it is never written, and any change of what runs (id, address, language, source) withdraws it,
// down to one code unit.
class LocalAction {
public:
    enum class Language { appleScript, shell };

    // A new script: fresh id, empty name and source, address "/action/custom", AppleScript, disabled.
    LocalAction();

    const QUuid& id() const { return m_id; }
    void setId(const QUuid& id);
    const QString& name() const { return m_name; }
    void setName(QString name) { m_name = std::move(name); }
    const QString& address() const { return m_address; }
    void setAddress(QString address);
    Language language() const { return m_language; }
    void setLanguage(Language language);
    const QString& source() const { return m_source; }
    void setSource(QString source);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    bool isApproved() const { return m_approved; }
    bool isRunnable() const { return m_enabled && m_approved; }

    // Throws InvalidSettings with the first rule that fails.
    void validate() const;
    // Validates, then approves for this run; a failed validation leaves the approval as it was.
    void approve();
    // A disabled, unapproved copy with a fresh id at `address`, named "<name> copy" when that fits 128 bytes.
    LocalAction duplicate(const QString& address) const;

    // The six stored keys; approval is never written.
    QJsonObject toJson() const;
    // Throws DecodingError. The result is always unapproved.
    static LocalAction fromJson(const QJsonValue& value);

    // All seven fields, approval included; texts compare by code units, so a reviewed copy equals only the exact
    // revision that was shown.
    friend bool operator==(const LocalAction& a, const LocalAction& b);

private:
    struct Blank {};
    explicit LocalAction(Blank) {}

    QUuid m_id;
    QString m_name;
    QString m_address;
    Language m_language = Language::appleScript;
    QString m_source;
    bool m_enabled = false;
    bool m_approved = false;
};

const std::array<LocalAction::Language, 2>& allLanguages();
// The persisted and displayed name: "AppleScript" or "Shell".
QString title(LocalAction::Language language);
std::optional<LocalAction::Language> languageFromTitle(const QString& title);
// The child process that runs a script: the interpreter and its arguments, the source as one argument.
QString executable(LocalAction::Language language);
QStringList arguments(LocalAction::Language language, const QString& source);
