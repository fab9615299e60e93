#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The content of the specific Spotify and Keynote mappings: links typed by the user and presentation files.
namespace SpecificContent {

enum class SpotifyKind { track, playlist };

// The canonical "spotify:<kind>:<22 letters or digits>" URI of a URI or an https public web link
// (an "intl-xx" language piece, a query and a fragment are allowed), or none.
std::optional<QString> spotifyURI(const QString& text, SpotifyKind kind);

// The presentation file: the resolved bookmark, else the file URL of the stored path. This platform has no
// file bookmarks, so a bookmark never resolves and the stored path is used.
std::optional<QUrl> presentationURL(const std::optional<QString>& path, const std::optional<QByteArray>& bookmark);

// The absolute POSIX path of a presentation URL whose extension is "key" in any letter case, or none.
std::optional<QString> keynotePresentationPath(const std::optional<QUrl>& url);

} // namespace SpecificContent
