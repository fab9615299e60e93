#include "VarnelCore/SpecificContent.hpp"

#include "VarnelCore/Text.hpp"

#include <QDir>
#include <QFileInfo>

namespace SpecificContent {

namespace {

// The host of Spotify's public share links.
constexpr QLatin1StringView spotifyWebHost{"open.spotify.com"};

bool isIdentifier(QStringView text) {
    if (text.size() != 22)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return false;
    }
    return true;
}

// The identifier of an https public web link "https://<host>/[intl-xx/]<kind>/<id>", or none.
std::optional<QString> webLinkIdentifier(const QString& text, QLatin1StringView kind) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1StringView("https"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // QUrl cannot tell an empty user or port from none: read the authority as written.
    const qsizetype start = text.indexOf(QLatin1StringView("://"));
    if (start < 0)
        return std::nullopt;
    qsizetype end = start + 3;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    const QStringView authority = QStringView(text).mid(start + 3, end - start - 3);
    if (authority.contains(u'@') || authority.contains(u':'))
        return std::nullopt;
    if (url.host().compare(spotifyWebHost, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QStringList pieces = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && pieces.first().startsWith(QLatin1StringView("intl-")))
        pieces.removeFirst();
    if (pieces.size() != 2 || pieces.first() != kind)
        return std::nullopt;
    return pieces.last();
}

} // namespace

std::optional<QString> spotifyURI(const QString& text, SpotifyKind kind) {
    const QLatin1StringView kindName =
        kind == SpotifyKind::track ? QLatin1StringView("track") : QLatin1StringView("playlist");
    const QString trimmed = Text::trimmed(text);
    const QString prefix = QStringLiteral("spotify:%1:").arg(kindName);
    std::optional<QString> identifier;
    if (trimmed.startsWith(prefix))
        identifier = trimmed.mid(prefix.size());
    else
        identifier = webLinkIdentifier(trimmed, kindName);
    if (!identifier || !isIdentifier(*identifier))
        return std::nullopt;
    return prefix + *identifier;
}

std::optional<QUrl> presentationURL(const std::optional<QString>& path, const std::optional<QByteArray>& bookmark) {
    Q_UNUSED(bookmark); // no file bookmarks here: fall back to the stored path
    if (!path)
        return std::nullopt;
    // A relative path would name a file relative to the working folder; the script needs an absolute one
    // (and a value beginning with "-" must never reach the tool's options).
    if (QDir::isRelativePath(*path))
        return QUrl::fromLocalFile(QFileInfo(*path).absoluteFilePath());
    return QUrl::fromLocalFile(*path);
}

std::optional<QString> keynotePresentationPath(const std::optional<QUrl>& url) {
    if (!url || !url->isLocalFile())
        return std::nullopt;
    const QString path = url->toLocalFile();
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // What Impress presents: its own decks, PowerPoint's and Keynote's.
    static const QStringList presentable{QStringLiteral("odp"), QStringLiteral("pptx"), QStringLiteral("ppt"),
                                         QStringLiteral("key")};
    if (dot <= 0 || !presentable.contains(name.mid(dot + 1), Qt::CaseInsensitive))
        return std::nullopt;
    if (!path.startsWith(u'/'))
        return std::nullopt;
    return path;
}

} // namespace SpecificContent
