#include "Platform/HostUserDefaults.hpp"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

// Each value is stored as an object with one key naming its type, so bytes, integers and texts read back as
// what was written: {"data": "<Base64>"}, {"integer": "42"}, {"bool": true}, {"double": 0.5}, {"string": "…"},
// {"strings": […]}. Integers are written as decimal text so 64-bit values stay exact.
namespace {

std::optional<QJsonObject> encode(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QJsonObject{{"data", QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonObject{{"integer", QString::number(value.toLongLong())}};
    case QMetaType::Bool:
        return QJsonObject{{"bool", value.toBool()}};
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonObject{{"double", value.toDouble()}};
    case QMetaType::QString:
        return QJsonObject{{"string", value.toString()}};
    case QMetaType::QStringList:
        return QJsonObject{{"strings", QJsonArray::fromStringList(value.toStringList())}};
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> decode(const QJsonValue& stored) {
    const QJsonObject object = stored.toObject();
    if (object.size() != 1)
        return std::nullopt;
    const QString type = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (type == QLatin1String("data") && value.isString()) {
        auto bytes =
            QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        return QVariant(*bytes);
    }
    if (type == QLatin1String("integer") && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (type == QLatin1String("bool") && value.isBool())
        return QVariant(value.toBool());
    if (type == QLatin1String("double") && value.isDouble())
        return QVariant(value.toDouble());
    if (type == QLatin1String("string") && value.isString())
        return QVariant(value.toString());
    if (type == QLatin1String("strings") && value.isArray()) {
        QStringList texts;
        for (const auto& item : value.toArray()) {
            if (!item.isString())
                return std::nullopt;
            texts.append(item.toString());
        }
        return QVariant(texts);
    }
    return std::nullopt;
}

} // namespace

QString HostUserDefaults::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.json");
}

HostUserDefaults::HostUserDefaults(QString path) : m_path(std::move(path)) {}

QString HostUserDefaults::path() const {
    if (m_path.isEmpty())
        m_path = defaultPath();
    return m_path;
}

void HostUserDefaults::load() const {
    if (m_loaded)
        return;
    m_loaded = true;
    path();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Contents unknown: refuse to write over them rather than lose them.
        m_readFailure = QStringLiteral("the existing file cannot be read (%1)").arg(file.errorString());
        qWarning().noquote() << "Could not read user defaults at" << m_path << ":" << file.errorString();
        return;
    }
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << "User defaults at" << m_path
                             << "are unreadable; they will be kept beside the new file.";
        m_setAsideUnreadable = true;
        return;
    }
    m_document = document.object();
}

std::optional<QVariant> HostUserDefaults::value(const QString& key) const {
    load();
    const auto found = m_document.constFind(key);
    if (found == m_document.constEnd())
        return std::nullopt;
    return decode(found.value());
}

std::optional<QString> HostUserDefaults::setValue(const QString& key, const QVariant& value) {
    load();
    const auto encoded = encode(value);
    if (!encoded)
        return QStringLiteral("A value of type %1 cannot be stored in the user defaults.")
            .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "unknown"));
    QJsonObject changed = m_document;
    changed.insert(key, *encoded);
    return write(changed);
}

std::optional<QString> HostUserDefaults::remove(const QString& key) {
    load();
    if (!m_document.contains(key))
        return std::nullopt;
    QJsonObject changed = m_document;
    changed.remove(key);
    return write(changed);
}

std::optional<QString> HostUserDefaults::write(const QJsonObject& document) {
    const auto failure = [this](const QString& reason) {
        return QStringLiteral("Could not save the user defaults to %1: %2.")
            .arg(QDir::toNativeSeparators(m_path), reason);
    };
    path();
    if (m_readFailure)
        return failure(*m_readFailure);
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return failure(QStringLiteral("the folder %1 cannot be created").arg(info.absolutePath()));
    if (m_setAsideUnreadable) {
        const QString aside = m_path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (QFile::exists(m_path) && !QFile::rename(m_path, aside))
            return failure(QStringLiteral("the unreadable file could not be set aside"));
        m_setAsideUnreadable = false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    file.write(QJsonDocument(document).toJson(QJsonDocument::Indented));
    // QSaveFile flushes and syncs the temporary file before renaming it over the old one.
    if (!file.commit())
        return failure(file.errorString());
    // Make the rename itself durable.
    if (const int folder =
            ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    m_document = document;
    return std::nullopt;
}
