#pragma once

#include "Platform/KeyValueStore.hpp"

#include <QJsonObject>

// User defaults kept in one JSON file. Every change writes the whole file to a temporary file beside it, checks that
// every byte was written and flushed to disk, and only then renames it over the old one (over the file a link names,
// so the link stays): a crash or a full disk leaves the complete old or the complete new document, never a cut one. Our
// temporary files left by a crash are removed when the file is next read. Nothing unreadable is lost: a file that does
// not parse, or holds a key twice in one object, is copied aside byte for byte ("settings.json.unreadable", then
// "….unreadable-2", …) before the first write replaces it, and so is the file before a write replaces an entry that
// does not decode; a file that cannot be opened is never written over, nor a read-only file or folder, even by the
// superuser.
class JsonFileStore final : public KeyValueStore {
public:
    // The file "settings.json" in the user's configuration folder for this application.
    static QString defaultPath();
    // The entry listing the files set aside unread, so that later starts still know their values were not lost
    // to a first launch.
    static inline const QString setAsideFilesKey = QStringLiteral("unreadable-files-kept-aside");
    // The largest file read, and written: far above any show, far below what would stall the start.
    static constexpr qint64 sizeLimit = qint64(64) * 1024 * 1024;

    // `path` empty: defaultPath(), resolved on first use (after the application has its name).
    explicit JsonFileStore(QString path = {});

    QString path() const;

    std::optional<QVariant> value(const QString& key) const override;
    bool isUnreadable(const QString& key) const override;
    std::optional<QString> unreadableReason(const QString& key) const override;
    KeptCopy keepAsRead() override;
    std::optional<QString> setValue(const QString& key, const QVariant& value) override;
    std::optional<QString> remove(const QString& key) override;

private:
    void load() const;
    void removeLeftovers() const;
    QStringList setAsideFiles() const;
    // `changedKey`: the entry this write replaces or removes.
    std::optional<QString> write(QJsonObject document, const QString& changedKey);
    KeptCopy keepCopy(const QByteArray& bytes);

    mutable QString m_path;
    // Read on first use, not at construction: the host service is made before the application has its name.
    mutable QJsonObject m_document;
    mutable bool m_loaded = false;
    // The file's bytes as read at the start.
    mutable std::optional<QByteArray> m_readBytes;
    // The file as read could not be used: it is copied aside before the first write.
    mutable bool m_fileUnusable = false;
    mutable std::optional<QString> m_unreadableReason;
    // The stored values went aside unread (a file that did not parse, now or at an earlier start).
    mutable bool m_valuesSetAside = false;
    mutable std::optional<QString> m_readFailure;
};
