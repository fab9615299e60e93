#pragma once

#include "Platform/UserDefaults.hpp"

#include <QJsonObject>

// User defaults kept in one JSON file. Every change rewrites the whole file through a temporary file that is
// flushed to disk and then renamed over the old one, so a crash or a full disk leaves either the complete old or
// the complete new document. A file that does not parse is set aside (renamed with ".unreadable") before the
// first write, and one that cannot be opened is never written over, so nothing in it is lost.
class HostUserDefaults final : public UserDefaults {
public:
    // The file "settings.json" in the user's configuration folder for this application.
    static QString defaultPath();

    // `path` empty: defaultPath(), resolved on first use (after the application has its name).
    explicit HostUserDefaults(QString path = {});

    QString path() const;

    std::optional<QVariant> value(const QString& key) const override;
    std::optional<QString> setValue(const QString& key, const QVariant& value) override;
    std::optional<QString> remove(const QString& key) override;

private:
    void load() const;
    std::optional<QString> write(const QJsonObject& document);

    mutable QString m_path;
    // Read on first use, not at construction: the host service is made before the application has its name.
    mutable QJsonObject m_document;
    mutable bool m_loaded = false;
    mutable bool m_setAsideUnreadable = false;
    mutable std::optional<QString> m_readFailure;
};
