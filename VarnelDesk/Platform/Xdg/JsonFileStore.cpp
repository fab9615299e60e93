#include "Platform/Xdg/JsonFileStore.hpp"

#include "VarnelCore/JsonForm.hpp"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Each value is stored as an object with one key naming its type, so bytes, integers and texts read back as
// what was written: {"data": "<Base64>"}, {"integer": "42"}, {"bool": true}, {"double": 0.5}, {"string": "…"},
// {"strings": […]}, {"object": {…}}. Integers are written as decimal text so 64-bit values stay exact; a JSON
// object is kept as it is, so a person can read and edit it.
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
    case QMetaType::QJsonObject:
        return QJsonObject{{"object", value.toJsonObject()}};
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
    if (type == QLatin1String("object") && value.isObject())
        return QVariant(value.toObject());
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

// What reading a file found: its bytes, or why they were not read.
struct FileRead {
    std::optional<QByteArray> bytes;
    QString failure;
};

// Reads only a regular file, and at most `limit` bytes of it: a named pipe in its place would block the start for
// good, and a link to a device would read without end. The file is opened without blocking and checked again once
// open, so nothing put there in between is read either.
FileRead readRegularFile(const QString& path, qint64 limit) {
    const QByteArray name = QFile::encodeName(path);
    const auto notRegular = [] { return FileRead{std::nullopt, QStringLiteral("it is not a regular file")}; };
    const auto tooLarge = [limit] {
        return FileRead{std::nullopt,
                        QStringLiteral("it is larger than %1 MB, the most Quorvel reads").arg(limit / (1024 * 1024))};
    };
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        const int error = errno;
        // A link to a drive not mounted yet, or one that leads back to itself: say where it leads.
        if (const QString target = QFileInfo(path).symLinkTarget(); !target.isEmpty())
            return {std::nullopt, QStringLiteral("it is a link to %1, which cannot be opened (%2)")
                                      .arg(QDir::toNativeSeparators(target), qt_error_string(error))};
        return {std::nullopt, qt_error_string(error)};
    }
    if (!S_ISREG(info.st_mode))
        return notRegular();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, qt_error_string(errno)};
    QByteArray bytes;
    FileRead result;
    if (::fstat(fd, &info) != 0) {
        result.failure = qt_error_string(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result = notRegular();
    } else if (info.st_size > limit) {
        result = tooLarge();
    } else {
        bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype done = 0;
        for (;;) {
            if (done == bytes.size()) {
                if (done > limit)
                    break; // grew past the limit while it was read
                bytes.resize(std::min<qsizetype>(limit + 1, done * 2 + 4096));
            }
            const ssize_t read = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0) {
                result.failure = qt_error_string(errno);
                break;
            }
            if (read == 0)
                break;
            done += read;
        }
        if (done > limit)
            result = tooLarge();
        else if (result.failure.isEmpty())
            result.bytes = bytes.left(done);
    }
    ::close(fd);
    return result;
}

std::optional<QByteArray> readWhole(const QString& path) {
    return readRegularFile(path, JsonFileStore::sizeLimit).bytes;
}

void syncFolder(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// An existing file that this process may not write, or that no one may write.
bool isReadOnly(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// The folder holding `file`, when it is read-only as isReadOnly tells: a save makes a new file there.
std::optional<QString> readOnlyFolder(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    return isReadOnly(folder) ? std::optional(QDir::toNativeSeparators(folder)) : std::nullopt;
}

QString readOnlyFolderReason(const QString& folder) {
    return QStringLiteral("the folder %1 is read-only; make it writable to save changes").arg(folder);
}

// Our temporary files are hidden and named so that no file a user keeps beside the store looks like one:
// ".settings.json.quorvel-save-XXXXXX.tmp", the X's made by mkostemps.
const QString temporarySuffix = QStringLiteral(".tmp");
constexpr int temporaryUniqueLength = 6;

QString temporaryPrefix(const QString& storeName) {
    return u'.' + storeName + QStringLiteral(".quorvel-save-");
}

bool isOurTemporaryFile(const QString& name, const QString& storeName) {
    const QString prefix = temporaryPrefix(storeName);
    if (name.size() != prefix.size() + temporaryUniqueLength + temporarySuffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(temporarySuffix))
        return false;
    const QStringView unique = QStringView(name).mid(prefix.size(), temporaryUniqueLength);
    return std::all_of(unique.begin(), unique.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

struct WriteFailure {
    int error = 0;
    QString reason() const { return qt_error_string(error); }
};

// Writes `bytes` to a fresh temporary file beside `store` and moves it to `target` only once every byte is written
// and flushed: renamed over `target` when `replace`, else linked where nothing is yet (EEXIST otherwise). A short
// write (a full disk, a file-size limit) is a failure like any other, and the temporary file goes.
std::optional<WriteFailure> writeWhole(const QString& store, const QString& target, const QByteArray& bytes,
                                       bool replace) {
    const QFileInfo storeInfo(store);
    QByteArray temporary = QFile::encodeName(storeInfo.absoluteDir().filePath(
        temporaryPrefix(storeInfo.fileName()) + QString(temporaryUniqueLength, u'X') + temporarySuffix));
    int fd = ::mkostemps(temporary.data(), int(temporarySuffix.size()), O_CLOEXEC);
    if (fd < 0)
        return WriteFailure{errno};
    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return WriteFailure{error};
    };
    const QByteArray destination = QFile::encodeName(target);
    // A replaced file keeps its permissions; a new one is readable by its owner only.
    if (struct stat old{}; replace && ::stat(destination.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(errno);
        if (written == 0)
            return fail(ENOSPC);
        done += written;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (replace) {
        if (::rename(temporary.constData(), destination.constData()) != 0)
            return fail(errno);
    } else {
        if (::link(temporary.constData(), destination.constData()) != 0)
            return fail(errno);
        ::unlink(temporary.constData());
    }
    syncFolder(target);
    return std::nullopt;
}

// Something, even a link that leads nowhere, is at `path`.
bool isPresent(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// The file a write replaces: the one a link names, so that a file kept elsewhere stays linked; none when the link
// leads to no file.
std::optional<QString> writtenFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? std::nullopt : std::optional(target);
}

// An entry of `document` under `key` that is there but does not decode.
bool holdsUndecodable(const QJsonObject& document, const QString& key) {
    const auto found = document.constFind(key);
    return found != document.constEnd() && !decode(found.value());
}

} // namespace

QString JsonFileStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.json");
}

JsonFileStore::JsonFileStore(QString path) : m_path(std::move(path)) {}

QString JsonFileStore::path() const {
    if (m_path.isEmpty())
        m_path = defaultPath();
    return m_path;
}

// A crash during a write leaves our temporary file beside the store; only ours go, every other file stays.
void JsonFileStore::removeLeftovers() const {
    // Beside the file a link names too: that is where its writes go.
    QStringList stores{m_path};
    if (const auto target = writtenFile(m_path); target && *target != m_path)
        stores.append(*target);
    for (const QString& store : stores) {
        const QFileInfo info(store);
        const QDir folder = info.absoluteDir();
        const QString pattern = temporaryPrefix(info.fileName()) + u'*' + temporarySuffix;
        for (const QString& name : folder.entryList({pattern}, QDir::Files | QDir::Hidden))
            if (isOurTemporaryFile(name, info.fileName()))
                QFile::remove(folder.filePath(name));
    }
}

QStringList JsonFileStore::setAsideFiles() const {
    const QFileInfo info(m_path);
    QStringList names;
    for (int number = 1; number <= 1000; ++number) {
        const QString name = setAsideName(info.fileName(), number);
        if (QFileInfo::exists(info.absoluteDir().filePath(name)))
            names.append(name);
        else if (number > 1)
            break;
    }
    return names;
}

void JsonFileStore::load() const {
    if (m_loaded)
        return;
    m_loaded = true;
    path();
    removeLeftovers();
    if (!isPresent(m_path)) {
        // A crash between setting an unreadable file aside and the first write left no file: its values are
        // not lost to a first launch.
        m_valuesSetAside = !setAsideFiles().isEmpty();
        if (m_valuesSetAside)
            qWarning().noquote() << "User defaults at" << m_path
                                 << "are missing; earlier unreadable copies lie beside it.";
        return;
    }
    const auto read = readRegularFile(m_path, sizeLimit);
    if (!read.bytes) {
        // Contents unknown: refuse to write over them rather than lose them.
        m_readFailure = read.failure;
        qWarning().noquote() << "Could not read user defaults at" << m_path << ":" << read.failure;
        return;
    }
    const auto& bytes = read.bytes;
    m_readBytes = *bytes;
    const QString name = QFileInfo(m_path).fileName();
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        m_unreadableReason =
            QStringLiteral("%1 is not valid JSON: %2 at byte %3.").arg(name, error.errorString()).arg(error.offset);
    else if (!document.isObject())
        m_unreadableReason = QStringLiteral("%1 does not hold one JSON object.").arg(name);
    // The parser keeps only the last copy of a repeated key: reading on would lose the others for good.
    else if (const auto key = JsonForm::duplicatedKey(*bytes))
        m_unreadableReason = QStringLiteral("%1 cannot be read. %2").arg(name, JsonForm::duplicatedKeySentence(*key));
    if (m_unreadableReason) {
        qWarning().noquote() << "User defaults at" << m_path << "are unreadable (" << *m_unreadableReason
                             << "); they will be kept beside the new file.";
        m_fileUnusable = true;
        m_valuesSetAside = true;
        return;
    }
    m_document = document.object();
    m_valuesSetAside = m_document.contains(setAsideFilesKey);
}

std::optional<QVariant> JsonFileStore::value(const QString& key) const {
    load();
    const auto found = m_document.constFind(key);
    if (found == m_document.constEnd())
        return std::nullopt;
    return decode(found.value());
}

bool JsonFileStore::isUnreadable(const QString& key) const {
    load();
    if (m_readFailure)
        return true;
    const auto found = m_document.constFind(key);
    if (found != m_document.constEnd())
        return !decode(found.value());
    return m_valuesSetAside;
}

std::optional<QString> JsonFileStore::unreadableReason(const QString& key) const {
    if (!isUnreadable(key))
        return std::nullopt;
    if (m_readFailure)
        return QStringLiteral("%1 was not read: %2.").arg(QDir::toNativeSeparators(m_path), *m_readFailure);
    if (m_unreadableReason)
        return m_unreadableReason;
    if (holdsUndecodable(m_document, key))
        return QStringLiteral("The value under “%1” in %2 is not in a form Quorvel reads.")
            .arg(key, QFileInfo(m_path).fileName());
    return QStringLiteral("%1 could not be read at an earlier start; what it held is kept beside it.")
        .arg(QFileInfo(m_path).fileName());
}

KeyValueStore::KeptCopy JsonFileStore::keepAsRead() {
    load();
    if (m_readFailure)
        return {
            {},
            QStringLiteral("Could not keep a copy of %1: %2.").arg(QDir::toNativeSeparators(m_path), *m_readFailure)};
    if (!m_readBytes)
        return {};
    return keepCopy(*m_readBytes);
}

std::optional<QString> JsonFileStore::setValue(const QString& key, const QVariant& value) {
    load();
    const auto encoded = encode(value);
    if (!encoded)
        return QStringLiteral("A value of type %1 cannot be stored in the user defaults.")
            .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "unknown"));
    QJsonObject changed = m_document;
    changed.insert(key, *encoded);
    return write(std::move(changed), key);
}

std::optional<QString> JsonFileStore::remove(const QString& key) {
    load();
    if (!m_document.contains(key))
        return std::nullopt;
    QJsonObject changed = m_document;
    changed.remove(key);
    return write(std::move(changed), key);
}

KeyValueStore::KeptCopy JsonFileStore::keepCopy(const QByteArray& bytes) {
    const auto failure = [this](const QString& reason) {
        return KeptCopy{
            {}, QStringLiteral("Could not keep a copy of %1: %2.").arg(QDir::toNativeSeparators(m_path), reason)};
    };
    if (const auto folder = readOnlyFolder(m_path))
        return failure(readOnlyFolderReason(*folder));
    for (int number = 1; number <= 1000; ++number) {
        const QString name = setAsideName(m_path, number);
        if (QFileInfo::exists(name)) {
            if (readWhole(name) == bytes)
                return {name, std::nullopt};
            continue;
        }
        const auto notWritten = writeWhole(m_path, name, bytes, false);
        if (!notWritten)
            return {name, std::nullopt};
        if (notWritten->error != EEXIST)
            return failure(notWritten->reason());
    }
    return failure(QStringLiteral("too many earlier copies lie beside it"));
}

std::optional<QString> JsonFileStore::write(QJsonObject document, const QString& changedKey) {
    const auto failure = [this](const QString& reason) {
        return QStringLiteral("Could not save the user defaults to %1: %2.")
            .arg(QDir::toNativeSeparators(m_path), reason);
    };
    path();
    if (m_readFailure)
        return failure(QStringLiteral("the existing file cannot be read (%1)").arg(*m_readFailure));
    // A rename would replace a file the user made read-only; the superuser, whom no mode stops, honours it too.
    if (isReadOnly(m_path))
        return failure(QStringLiteral("the file is read-only; make it writable to save changes"));
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return failure(QStringLiteral("the folder %1 cannot be created").arg(info.absolutePath()));
    // What cannot be read goes aside byte for byte before a write replaces it: a copy made from the parsed
    // document would not be what the user wrote.
    if (m_readBytes && (m_fileUnusable || holdsUndecodable(m_document, changedKey))) {
        if (const auto kept = keepCopy(*m_readBytes); kept.failure)
            return kept.failure;
    }
    if (m_valuesSetAside) {
        QStringList listed = decode(document.value(setAsideFilesKey)).value_or(QVariant()).toStringList();
        for (const QString& name : setAsideFiles())
            if (!listed.contains(name))
                listed.append(name);
        document.insert(setAsideFilesKey, *encode(listed));
    }
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // What could not be read back at the next start is not written.
    if (bytes.size() > sizeLimit)
        return failure(QStringLiteral("the settings would be larger than %1 MB, the most Quorvel reads")
                           .arg(sizeLimit / (1024 * 1024)));
    const auto target = writtenFile(m_path);
    if (!target)
        return failure(QStringLiteral("it is a link to %1, which cannot be opened")
                           .arg(QDir::toNativeSeparators(info.symLinkTarget())));
    if (const auto folder = readOnlyFolder(*target))
        return failure(readOnlyFolderReason(*folder));
    if (const auto notWritten = writeWhole(*target, *target, bytes, true))
        return failure(notWritten->reason());
    m_fileUnusable = false;
    m_document = std::move(document);
    return std::nullopt;
}
