#include "Executors/AppDiscovery.hpp"

#include "Platform/ApplicationIdentity.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PlatformError.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"
#include "Runtime/DetachedWork.hpp"
#include "VarnelCore/Text.hpp"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

class Scan {
public:
    Scan(const CancellationToken& token, qsizetype limit) : m_token(token), m_limit(limit) {}

    void walkRoot(const QString& root) {
        m_root = root;
        walk(root, 1);
    }

    // Depth first, like a directory enumerator; false once the scan has to stop.
    bool walk(const QString& folder, int level) {
        const auto entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (m_token.isCancelled() || m_apps.size() >= m_limit)
                return false;
            if (level >= AppDiscovery::depthLimit)
                continue;
            if (entry.isFile() && entry.fileName().endsWith(DesktopEntries::suffix)) {
                addDesktopEntry(entry.filePath());
                continue;
            }
            // Linked folders are not followed, as a directory enumerator does not, so links cannot loop.
            if (entry.isDir() && !entry.isSymLink() && !walk(entry.filePath(), level + 1))
                return false;
        }
        return true;
    }

    // An entry claims its identifier even when it is not listed: a hidden or undisplayed entry in an earlier folder
    // overrides the later ones.
    void addDesktopEntry(const QString& path) {
        const auto identifier = DesktopEntries::identifier(path, {m_root});
        if (!identifier || m_seen.contains(*identifier))
            return;
        m_seen.insert(*identifier);
        // This program is not a target of its own actions.
        if (*identifier == ApplicationIdentity::desktopId)
            return;
        const auto entry = DesktopEntry::read(path);
        if (entry && entry->isListed())
            m_apps.append(AppDiscovery::describe(path, *entry, *identifier));
    }

    QList<AutomationApp> result() {
        // The C locale compares code points only; a file browser still sorts digits by value there.
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator collator(locale);
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(m_apps.begin(), m_apps.end(), [&collator](const AutomationApp& a, const AutomationApp& b) {
            return collator.compare(a.name, b.name) < 0;
        });
        return m_apps;
    }

private:
    CancellationToken m_token;
    qsizetype m_limit;
    QString m_root;
    QSet<QString> m_seen;
    QList<AutomationApp> m_apps;
};

QCoro::Task<QList<ScriptCommand>> noCommands() {
    co_return {};
}

} // namespace

bool AutomationApp::operator==(const AutomationApp& other) const {
    return url == other.url && Text::canonicallyEqual(name, other.name) &&
           Text::canonicallyEqual(bundleID, other.bundleID) && dictionary == other.dictionary;
}

size_t qHash(const AutomationApp& app, size_t seed) noexcept {
    seed =
        qHashMulti(seed, app.url, Text::canonical(app.name), Text::canonical(app.bundleID), app.dictionary.has_value());
    return app.dictionary ? qHash(*app.dictionary, seed) : seed;
}

QStringList AppDiscovery::searchRoots() {
    return DesktopEntries::applicationFolders();
}

QList<AutomationApp> AppDiscovery::scan(const QStringList& roots, const CancellationToken& token, qsizetype limit) {
    Scan scan(token, limit);
    for (const QString& root : roots)
        scan.walkRoot(root);
    return scan.result();
}

QCoro::Task<QList<AutomationApp>> AppDiscovery::installed(CancellationToken token, QStringList roots) {
    return inBackground([token, roots] { return scan(roots, token); });
}

AutomationApp AppDiscovery::describe(const QString& location, const DesktopEntry& entry, const QString& identifier) {
    const QString name = entry.name.isEmpty() ? identifier : entry.name;
    // Desktop applications carry no scripting dictionary.
    return {QUrl::fromLocalFile(location), name, identifier, std::nullopt};
}

std::optional<AutomationApp> AppDiscovery::resolve(const QString& bundleID) {
    const auto location = platform().applications().applicationLocation(bundleID);
    if (!location || !location->endsWith(DesktopEntries::suffix))
        return std::nullopt;
    const auto entry = DesktopEntry::read(*location);
    if (!entry || !entry->isApplication() ||
        DesktopEntries::identifier(*location, DesktopEntries::applicationFolders()) != bundleID)
        return std::nullopt;
    return describe(*location, *entry, bundleID);
}

QCoro::Task<QList<ScriptCommand>> AppDiscovery::commands(AutomationApp app) {
    if (!app.dictionary)
        return noCommands();
    // Loading is not cancelled with the caller: it is short and bounded.
    return inBackground([path = app.dictionary->toLocalFile()] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PlatformError(file.errorString());
        const QByteArray bytes = file.read(dictionaryReadLimit);
        if (file.error() != QFileDevice::NoError)
            throw PlatformError(file.errorString());
        return ScriptingDictionary::read(bytes);
    });
}
