#include "VarnelCore/ScriptingDictionary.hpp"

#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/Text.hpp"

#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

const QString directName = QStringLiteral("Direct argument");
constexpr qsizetype termByteLimit = 80;
constexpr qsizetype codeBytes = 8;
constexpr qsizetype textValueByteLimit = 2048;

bool isSupportedType(const QString& type) {
    return type == u"text" || type == u"integer" || type == u"real" || type == u"boolean";
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Terminology is written into the script as is, so only letters and blanks pass.
bool safeTerm(const QString& term) {
    const QByteArray bytes = term.toUtf8();
    if (bytes.isEmpty() || bytes.size() > termByteLimit)
        return false;
    for (const char c : bytes) {
        if (!isAsciiLetter(c) && c != ' ')
            return false;
    }
    return true;
}

bool isSafeBundleID(const QString& bundleID) {
    const QByteArray bytes = bundleID.toUtf8();
    if (bytes.isEmpty())
        return false;
    for (const char c : bytes) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '.' && c != '-')
            return false;
    }
    return true;
}

std::optional<QString> renderText(const QString& value) {
    if (Text::utf8Length(value) > textValueByteLimit)
        return std::nullopt;
    for (const char32_t scalar : QStringView(value).toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return std::nullopt;
    }
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// Only the parsed number reaches the script, never the typed digits.
std::optional<QString> renderInteger(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    qsizetype position = 0;
    bool negative = false;
    if (position < bytes.size() && (bytes[position] == '+' || bytes[position] == '-')) {
        negative = bytes[position] == '-';
        ++position;
    }
    if (position == bytes.size())
        return std::nullopt;
    qint64 magnitude = 0;
    for (; position < bytes.size(); ++position) {
        if (!isAsciiDigit(bytes[position]))
            return std::nullopt;
        magnitude = magnitude * 10 + (bytes[position] - '0');
        if (magnitude > qint64(1) << 31)
            return std::nullopt;
    }
    const qint64 number = negative ? -magnitude : magnitude;
    if (number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return QString::number(number);
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

std::optional<QString> renderReal(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    switch (bytes.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return std::nullopt;
    default:
        break;
    }
    char* end = nullptr;
    const double number = strtod_l(bytes.constData(), &end, cLocale());
    // A NUL inside the text ends the conversion early, so it fails this test as well.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(number))
        return std::nullopt;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    QString rendered = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!rendered.contains(u'.') && !rendered.contains(u'e'))
        rendered += QStringLiteral(".0");
    return rendered;
}

QString render(const ScriptParameter& parameter, const QString& value) {
    if (parameter.type == u"text") {
        if (auto text = renderText(value))
            return *text;
        throw InvalidSettings(QStringLiteral("Enter a single line of text for %1.").arg(parameter.name));
    }
    if (parameter.type == u"integer") {
        if (auto text = renderInteger(value))
            return *text;
        throw InvalidSettings(QStringLiteral("Enter an integer for %1.").arg(parameter.name));
    }
    if (parameter.type == u"real") {
        if (auto text = renderReal(value))
            return *text;
        throw InvalidSettings(QStringLiteral("Enter a finite number for %1.").arg(parameter.name));
    }
    if (value == u"true" || value == u"false")
        return value;
    throw InvalidSettings(QStringLiteral("Choose true or false for %1.").arg(parameter.name));
}

// Receives the events of one parse.
class Reader {
public:
    bool isDictionary = false;
    QList<ScriptCommand> commands;

    // Attributes are copied out of the parser only for the elements that use them.
    void start(QStringView element, const QXmlStreamReader& xml) {
        if (element == u"dictionary") {
            isDictionary = true;
        } else if (element == u"command") {
            const auto attributes = xml.attributes();
            if (attributes.value(QLatin1StringView("hidden")) == u"yes")
                return;
            if (!attributes.hasAttribute(QLatin1StringView("name")) ||
                !attributes.hasAttribute(QLatin1StringView("code")))
                return;
            if (commands.size() >= ScriptingDictionary::commandLimit)
                return;
            command = ScriptCommand{attributes.value(QLatin1StringView("code")).toString(),
                                    attributes.value(QLatin1StringView("name")).toString(),
                                    attributes.value(QLatin1StringView("description")).toString(),
                                    {}};
        } else if (element == u"direct-parameter" || element == u"parameter") {
            if (!command)
                return;
            const auto attributes = xml.attributes();
            const bool direct = element == u"direct-parameter";
            QString name = directName;
            if (!direct)
                name = attributes.hasAttribute(QLatin1StringView("name"))
                           ? attributes.value(QLatin1StringView("name")).toString()
                           : QStringLiteral("Parameter");
            const QString type = attributes.hasAttribute(QLatin1StringView("type"))
                                     ? attributes.value(QLatin1StringView("type")).toString()
                                     : QStringLiteral("complex");
            parameter = ScriptParameter{name, type, attributes.value(QLatin1StringView("optional")) == u"yes", direct};
        } else if (element == u"type") {
            if (parameter)
                parameter->type = xml.attributes().value(QLatin1StringView("list")) == u"yes"
                                      ? QStringLiteral("list")
                                      : QStringLiteral("complex");
        }
    }

    void end(QStringView element) {
        if (element == u"direct-parameter" || element == u"parameter") {
            if (parameter && command)
                command->parameters.append(*parameter);
            parameter.reset();
        } else if (element == u"command") {
            if (command && !codes.contains(command->id)) {
                codes.insert(command->id);
                commands.append(*command);
            }
            command.reset();
        }
    }

private:
    QSet<QString> codes;
    std::optional<ScriptCommand> command;
    std::optional<ScriptParameter> parameter;
};

} // namespace

std::optional<QString> ScriptCommand::unsupportedReason() const {
    if (!safeTerm(name) || id.toUtf8().size() != codeBytes)
        return QStringLiteral("This command has complex terminology.");
    for (const auto& parameter : parameters) {
        if (!parameter.direct && !safeTerm(parameter.name))
            return QStringLiteral("Complex parameter name.");
        if (!isSupportedType(parameter.type))
            return QStringLiteral("Requires a %1 value. Use Advanced to write this command.").arg(parameter.type);
    }
    return std::nullopt;
}

QString ScriptCommand::generate(const QString& bundleID, const QMap<qsizetype, QString>& values) const {
    if (const auto reason = unsupportedReason())
        throw InvalidSettings(*reason);
    if (!isSafeBundleID(bundleID))
        throw InvalidSettings(QStringLiteral("This application identifier is unsupported."));
    QStringList words{name};
    for (qsizetype index = 0; index < parameters.size(); ++index) {
        const auto& parameter = parameters[index];
        const auto value = values.constFind(index);
        if (value == values.constEnd()) {
            if (!parameter.optional)
                throw InvalidSettings(QStringLiteral("Enter %1.").arg(parameter.name));
            continue;
        }
        const QString rendered = render(parameter, *value);
        if (!parameter.direct)
            words.append(parameter.name);
        words.append(rendered);
    }
    return QStringLiteral("tell application id \"%1\"\n    %2\nend tell").arg(bundleID, words.join(u' '));
}

QList<ScriptCommand> ScriptingDictionary::read(const QByteArray& document) {
    if (document.size() > byteLimit)
        throw InvalidSettings(QStringLiteral("This scripting dictionary exceeds 4 MB."));
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    Reader reader;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            reader.start(xml.qualifiedName(), xml);
            break;
        case QXmlStreamReader::EndElement:
            reader.end(xml.qualifiedName());
            break;
        default:
            break;
        }
    }
    if (xml.hasError() || !reader.isDictionary)
        throw InvalidSettings(QStringLiteral("Could not read this scripting dictionary."));
    return reader.commands;
}
