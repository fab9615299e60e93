#include "VarnelCore/VarnelSettings.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "VarnelCore/JsonForm.hpp"

using namespace Qt::StringLiterals;

namespace {
template <typename... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

template <typename Record> QJsonArray arrayOf(const QList<Record>& records) {
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

template <typename Record> QList<Record> listOf(const QJsonValue& value, QLatin1StringView key) {
    const QJsonArray array = JsonForm::array(value, key);
    QList<Record> records;
    records.reserve(array.size());
    for (const QJsonValue& element : array)
        records.append(Record::fromJson(element));
    return records;
}

template <typename Record>
std::optional<QList<Record>> optionalListOf(const QJsonObject& object, QLatin1StringView key) {
    if (const auto value = JsonForm::optional(object, key))
        return listOf<Record>(*value, key);
    return std::nullopt;
}

void insertIfPresent(QJsonObject& object, QLatin1StringView key, const auto& value) {
    if (value)
        object.insert(key, *value);
}
} // namespace

// Writes the stored form straight to bytes. Every save encodes the whole document, and building QJsonObject trees
// for it costs ten times more than validating it. The output is byte for byte what
// QJsonDocument(toJsonObject()).toJson(Compact) gives (a test holds the two together): compact, keys sorted (each
// record's keys are listed here in sorted order), strings escaped as Qt escapes them.
class VarnelSettings::DocumentWriter {
public:
    DocumentWriter() { m_out.reserve(64 * 1024); }
    QByteArray take() const { return QByteArray(m_out.data(), qsizetype(m_out.size())); }

    void write(const VarnelSettings& s) {
        beginObject();
        if (s.m_applicationWorkspace)
            write("applicationWorkspace"_L1, *s.m_applicationWorkspace);
        optional("autoStartReceiver"_L1, s.m_autoStartReceiver);
        optional("experimentalSettleDelay"_L1, s.m_experimentalSettleDelay);
        list("mappings"_L1, s.mappings);
        optional("maskZEDITransition"_L1, s.m_maskZEDITransition);
        member("port"_L1, s.port);
        optional("restoreExternalOutput"_L1, s.m_restoreExternalOutput);
        optional("returnToZEDI"_L1, s.m_returnToZEDI);
        if (s.m_savedLocalActions)
            list("savedLocalActions"_L1, *s.m_savedLocalActions);
        if (s.m_savedSequences)
            list("savedSequences"_L1, *s.m_savedSequences);
        if (s.m_savedVisualActions)
            list("savedVisualActions"_L1, *s.m_savedVisualActions);
        endObject();
    }

private:
    void write(const Mapping& m) {
        beginObject();
        member("action"_L1, title(m.action));
        member("address"_L1, m.address);
        optional("disabled"_L1, m.disabled);
        optional("displayName"_L1, m.displayName);
        optional("fadeTenths"_L1, m.fadeTenths);
        optional("fixedSlide"_L1, m.fixedSlide);
        key("id"_L1);
        uuid(m.id);
        if (m.presentationBookmark) {
            key("presentationBookmark"_L1);
            separate();
            m_out += '"';
            m_out += m.presentationBookmark->toBase64().toStdString();
            m_out += '"';
        }
        optional("presentationPath"_L1, m.presentationPath);
        member("shortcut"_L1, m.shortcut);
        optional("spotifyContent"_L1, m.spotifyContent);
        endObject();
    }

    void write(const LocalAction& a) {
        beginObject();
        member("address"_L1, a.address());
        member("enabled"_L1, a.enabled());
        key("id"_L1);
        uuid(a.id());
        member("language"_L1, title(a.language()));
        member("name"_L1, a.name());
        member("source"_L1, a.source());
        endObject();
    }

    void write(const VisualAction& a) {
        beginObject();
        member("address"_L1, a.address);
        member("bundleID"_L1, a.bundleID);
        member("enabled"_L1, a.enabled);
        key("id"_L1);
        uuid(a.id);
        member("name"_L1, a.name);
        key("operation"_L1);
        beginObject();
        std::visit(Overloaded{
                       [this](const VisualAction::OpenApp&) {
                           key("openApp"_L1);
                           beginObject();
                           endObject();
                       },
                       [this](const VisualAction::Keyboard& keyboard) {
                           beginPayload("keyboard"_L1);
                           beginObject();
                           member("displayName"_L1, keyboard.shortcut.displayName);
                           member("key"_L1, qint64(keyboard.shortcut.key));
                           key("modifiers"_L1);
                           unsignedNumber(keyboard.shortcut.modifiers);
                           endObject();
                           endPayload();
                       },
                       [this](const VisualAction::Menu& menu) {
                           beginPayload("menu"_L1);
                           beginArray();
                           for (const QString& title : menu.titles)
                               string(title);
                           endArray();
                           endPayload();
                       },
                       [this](const VisualAction::File& file) {
                           beginPayload("file"_L1);
                           string(file.url.toString(QUrl::FullyEncoded));
                           endPayload();
                       },
                       [this](const VisualAction::Web& web) {
                           beginPayload("web"_L1);
                           string(web.url.toString(QUrl::FullyEncoded));
                           endPayload();
                       },
                   },
                   a.operation);
        endObject();
        endObject();
    }

    void write(const SequenceMapping& sequence) {
        beginObject();
        member("address"_L1, sequence.address);
        member("enabled"_L1, sequence.enabled);
        key("id"_L1);
        uuid(sequence.id);
        member("name"_L1, sequence.name);
        list("steps"_L1, sequence.steps);
        endObject();
    }

    void write(const SequenceStep& step) {
        beginObject();
        std::visit(Overloaded{
                       [this](const Mapping& mapping) { payload("standard"_L1, mapping); },
                       [this](const VisualAction& action) { payload("visual"_L1, action); },
                       [this](const LocalAction& script) { payload("script"_L1, script); },
                       [this](const SequenceStep::Wait& wait) {
                           key("wait"_L1);
                           beginObject();
                           key("id"_L1);
                           uuid(wait.id);
                           member("tenths"_L1, wait.tenths);
                           endObject();
                       },
                   },
                   step.value);
        endObject();
    }

    void write(QLatin1StringView name, const ApplicationWorkspace& workspace) {
        key(name);
        beginObject();
        key("applications"_L1);
        beginObject();
        // QMap iterates in QString order, the order in which the JSON writer sorts keys.
        for (auto it = workspace.applications.cbegin(); it != workspace.applications.cend(); ++it) {
            string(it.key());
            m_out += ':';
            m_first = true;
            beginObject();
            member("favorite"_L1, it->favorite);
            member("name"_L1, it->name);
            endObject();
        }
        endObject();
        key("hidden"_L1);
        beginArray();
        QStringList hidden(workspace.hidden.cbegin(), workspace.hidden.cend());
        std::sort(hidden.begin(), hidden.end());
        for (const QString& bundleID : std::as_const(hidden))
            string(bundleID);
        endArray();
        endObject();
    }

    template <typename Record> void list(QLatin1StringView name, const QList<Record>& records) {
        key(name);
        beginArray();
        for (const Record& record : records)
            write(record);
        endArray();
    }

    template <typename Record> void payload(QLatin1StringView caseKey, const Record& record) {
        beginPayload(caseKey);
        write(record);
        endPayload();
    }
    void beginPayload(QLatin1StringView caseKey) {
        key(caseKey);
        beginObject();
        key("_0"_L1);
    }
    void endPayload() { endObject(); }

    template <typename T> void optional(QLatin1StringView name, const std::optional<T>& value) {
        if (value)
            member(name, *value);
    }
    void member(QLatin1StringView name, const QString& value) {
        key(name);
        string(value);
    }
    void member(QLatin1StringView name, bool value) {
        key(name);
        separate();
        m_out += value ? "true" : "false";
    }
    void member(QLatin1StringView name, qint64 value) {
        key(name);
        separate();
        number(value);
    }

    void beginObject() {
        separate();
        m_out += '{';
        m_first = true;
    }
    void endObject() {
        m_out += '}';
        m_first = false;
    }
    void beginArray() {
        separate();
        m_out += '[';
        m_first = true;
    }
    void endArray() {
        m_out += ']';
        m_first = false;
    }
    // A key is followed by its value, which takes no comma.
    void key(QLatin1StringView name) {
        separate();
        m_out += '"';
        m_out.append(name.data(), size_t(name.size()));
        m_out += "\":";
        m_first = true;
    }
    void separate() {
        if (!m_first)
            m_out += ',';
        m_first = false;
    }

    // The canonical upper-case hyphenated form.
    void uuid(const QUuid& id) {
        separate();
        m_out += '"';
        hex(id.data1, 8);
        m_out += '-';
        hex(id.data2, 4);
        m_out += '-';
        hex(id.data3, 4);
        m_out += '-';
        hex(id.data4[0], 2);
        hex(id.data4[1], 2);
        m_out += '-';
        for (int i = 2; i < 8; ++i)
            hex(id.data4[i], 2);
        m_out += '"';
    }
    void hex(quint32 value, int digits) {
        static constexpr char upper[] = "0123456789ABCDEF";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            m_out += upper[(value >> shift) & 0xF];
    }
    void number(qint64 value) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    void unsignedNumber(quint64 value) {
        separate();
        // Beyond the 64-bit signed range the JSON form holds a double, as JsonForm::fromUnsigned writes it.
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            number(qint64(value));
        else
            m_out += QByteArray::number(double(value), 'g', QLocale::FloatingPointShortest).toStdString();
    }

    void string(QStringView text) {
        separate();
        // Room for the worst case, six bytes per code unit (an escape), then cut to what was written.
        const size_t start = m_out.size();
        m_out.resize(start + 2 + 6 * size_t(text.size()));
        char* out = m_out.data() + start;
        *out++ = '"';
        const char16_t* p = text.utf16();
        const char16_t* const end = p + text.size();
        while (p != end) {
            const char16_t u = *p++;
            if (u < 0x80) {
                if (u >= 0x20 && u != u'"' && u != u'\\') {
                    *out++ = char(u);
                    continue;
                }
                *out++ = '\\';
                switch (u) {
                case u'"':
                    *out++ = '"';
                    break;
                case u'\\':
                    *out++ = '\\';
                    break;
                case 0x08:
                    *out++ = 'b';
                    break;
                case 0x0C:
                    *out++ = 'f';
                    break;
                case 0x0A:
                    *out++ = 'n';
                    break;
                case 0x0D:
                    *out++ = 'r';
                    break;
                case 0x09:
                    *out++ = 't';
                    break;
                default:
                    out = unicodeEscape(out, u);
                    break;
                }
            } else if (u < 0x800) {
                *out++ = char(0xC0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3F));
            } else if (!QChar::isSurrogate(u)) {
                *out++ = char(0xE0 | (u >> 12));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
            } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
                const char32_t scalar = QChar::surrogateToUcs4(u, *p++);
                *out++ = char(0xF0 | (scalar >> 18));
                *out++ = char(0x80 | ((scalar >> 12) & 0x3F));
                *out++ = char(0x80 | ((scalar >> 6) & 0x3F));
                *out++ = char(0x80 | (scalar & 0x3F));
            } else {
                // A lone surrogate has no UTF-8 form; Qt writes it as an escape.
                *out++ = '\\';
                out = unicodeEscape(out, u);
            }
        }
        *out++ = '"';
        m_out.resize(size_t(out - m_out.data()));
    }
    static char* unicodeEscape(char* out, char16_t u) {
        static constexpr char digits[] = "0123456789abcdef";
        *out++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4)
            *out++ = digits[(u >> shift) & 0xF];
        return out;
    }

    std::string m_out; // appends inline, unlike QByteArray
    bool m_first = true;
};

QJsonObject VarnelSettings::toJsonObject() const {
    QJsonObject object{{"port"_L1, port}, {"mappings"_L1, arrayOf(mappings)}};
    insertIfPresent(object, "returnToZEDI"_L1, m_returnToZEDI);
    insertIfPresent(object, "restoreExternalOutput"_L1, m_restoreExternalOutput);
    insertIfPresent(object, "experimentalSettleDelay"_L1, m_experimentalSettleDelay);
    insertIfPresent(object, "autoStartReceiver"_L1, m_autoStartReceiver);
    insertIfPresent(object, "maskZEDITransition"_L1, m_maskZEDITransition);
    if (m_savedLocalActions)
        object.insert("savedLocalActions"_L1, arrayOf(*m_savedLocalActions));
    if (m_savedVisualActions)
        object.insert("savedVisualActions"_L1, arrayOf(*m_savedVisualActions));
    if (m_applicationWorkspace)
        object.insert("applicationWorkspace"_L1, m_applicationWorkspace->toJson());
    if (m_savedSequences)
        object.insert("savedSequences"_L1, arrayOf(*m_savedSequences));
    return object;
}

QByteArray VarnelSettings::toJson() const {
    DocumentWriter writer;
    writer.write(*this);
    return writer.take();
}

VarnelSettings VarnelSettings::fromJsonObject(const QJsonObject& object) {
    VarnelSettings settings;
    settings.port = JsonForm::requiredInteger(object, "port"_L1);
    settings.mappings = listOf<Mapping>(JsonForm::required(object, "mappings"_L1), "mappings"_L1);
    settings.m_returnToZEDI = JsonForm::optionalBool(object, "returnToZEDI"_L1);
    settings.m_restoreExternalOutput = JsonForm::optionalBool(object, "restoreExternalOutput"_L1);
    settings.m_experimentalSettleDelay = JsonForm::optionalInteger(object, "experimentalSettleDelay"_L1);
    settings.m_autoStartReceiver = JsonForm::optionalBool(object, "autoStartReceiver"_L1);
    settings.m_maskZEDITransition = JsonForm::optionalBool(object, "maskZEDITransition"_L1);
    settings.m_savedLocalActions = optionalListOf<LocalAction>(object, "savedLocalActions"_L1);
    settings.m_savedVisualActions = optionalListOf<VisualAction>(object, "savedVisualActions"_L1);
    if (const auto workspace = JsonForm::optional(object, "applicationWorkspace"_L1))
        settings.m_applicationWorkspace = ApplicationWorkspace::fromJson(*workspace);
    settings.m_savedSequences = optionalListOf<SequenceMapping>(object, "savedSequences"_L1);
    return settings;
}

VarnelSettings VarnelSettings::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The settings are not valid JSON: %1 at offset %2.")
                                .arg(error.errorString())
                                .arg(error.offset));
    if (!document.isObject())
        throw DecodingError(QStringLiteral("The settings must be one JSON object."));
    if (const auto key = JsonForm::duplicatedKey(json))
        throw DecodingError(JsonForm::duplicatedKeySentence(*key));
    return fromJsonObject(document.object());
}
