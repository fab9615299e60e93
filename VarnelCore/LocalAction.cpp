#include "VarnelCore/LocalAction.hpp"

#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/OSC.hpp"
#include "VarnelCore/Text.hpp"

namespace {
constexpr qsizetype nameLimit = 128;
constexpr qsizetype sourceLimit = 16384;
} // namespace

LocalAction::LocalAction() : m_id(QUuid::createUuid()), m_address(QStringLiteral("/action/custom")) {}

void LocalAction::setId(const QUuid& id) {
    if (id != m_id)
        m_approved = false;
    m_id = id;
}

// Approval binds the exact code units: a look-alike edit (U+037E for ";", a decomposed "é" for the precomposed one)
// changes what the shell runs or opens, so texts are compared here as the interpreter reads them, not as a person
// would. Cue lookup still matches addresses canonically.
void LocalAction::setAddress(QString address) {
    if (address != m_address)
        m_approved = false;
    m_address = std::move(address);
}

void LocalAction::setLanguage(Language language) {
    if (language != m_language)
        m_approved = false;
    m_language = language;
}

void LocalAction::setSource(QString source) {
    if (source != m_source)
        m_approved = false;
    m_source = std::move(source);
}

void LocalAction::validate() const {
    if (!OSC::isAddress(m_address))
        throw InvalidSettings(QStringLiteral("Enter a literal OSC address beginning with /."));
    if (Text::trimmed(m_name).isEmpty() || Text::utf8Length(m_name) > nameLimit)
        throw InvalidSettings(QStringLiteral("Enter an action name of up to 128 UTF-8 bytes."));
    if (Text::trimmed(m_source).isEmpty() || Text::utf8Length(m_source) > sourceLimit || m_source.contains(QChar(0)))
        throw InvalidSettings(QStringLiteral("Enter a script of up to 16 KB."));
}

void LocalAction::approve() {
    validate();
    m_approved = true;
}

LocalAction LocalAction::duplicate(const QString& address) const {
    LocalAction copy = *this;
    copy.m_id = QUuid::createUuid();
    const QString copyName = m_name + QStringLiteral(" copy");
    if (Text::utf8Length(copyName) <= nameLimit)
        copy.m_name = copyName;
    copy.m_address = address;
    copy.m_enabled = false;
    copy.m_approved = false;
    return copy;
}

QJsonObject LocalAction::toJson() const {
    return {{QLatin1StringView("id"), JsonForm::fromUuid(m_id)},
            {QLatin1StringView("name"), m_name},
            {QLatin1StringView("address"), m_address},
            {QLatin1StringView("language"), title(m_language)},
            {QLatin1StringView("source"), m_source},
            {QLatin1StringView("enabled"), m_enabled}};
}

LocalAction LocalAction::fromJson(const QJsonValue& value) {
    using namespace JsonForm;
    const QJsonObject object = JsonForm::object(value);
    LocalAction action{Blank{}};
    action.m_id = requiredUuid(object, QLatin1StringView("id"));
    action.m_name = requiredString(object, QLatin1StringView("name"));
    action.m_address = requiredString(object, QLatin1StringView("address"));
    const QString language = requiredString(object, QLatin1StringView("language"));
    const auto known = languageFromTitle(language);
    if (!known)
        throw DecodingError(QStringLiteral("Unknown script language: ") + language);
    action.m_language = *known;
    action.m_source = requiredString(object, QLatin1StringView("source"));
    action.m_enabled = requiredBool(object, QLatin1StringView("enabled"));
    return action;
}

bool operator==(const LocalAction& a, const LocalAction& b) {
    return a.m_id == b.m_id && a.m_language == b.m_language && a.m_enabled == b.m_enabled &&
           a.m_approved == b.m_approved && a.m_name == b.m_name && a.m_address == b.m_address &&
           a.m_source == b.m_source;
}

const std::array<LocalAction::Language, 2>& allLanguages() {
    static constexpr std::array<LocalAction::Language, 2> languages{LocalAction::Language::appleScript,
                                                                    LocalAction::Language::shell};
    return languages;
}

QString title(LocalAction::Language language) {
    return language == LocalAction::Language::shell ? QStringLiteral("Shell") : QStringLiteral("AppleScript");
}

std::optional<LocalAction::Language> languageFromTitle(const QString& text) {
    for (const auto language : allLanguages()) {
        if (title(language) == text)
            return language;
    }
    return std::nullopt;
}

QString executable(LocalAction::Language language) {
    return language == LocalAction::Language::shell ? QStringLiteral("/bin/sh") : QStringLiteral("/usr/bin/osascript");
}

QStringList arguments(LocalAction::Language language, const QString& source) {
    return {language == LocalAction::Language::shell ? QStringLiteral("-c") : QStringLiteral("-e"), source};
}
