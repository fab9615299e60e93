#include "Pages/Builder/State/MappingAddressSuggestion.hpp"

#include "VarnelCore/Text.hpp"

#include <QStringList>

namespace MappingAddressSuggestion {

QString base(const std::optional<QString>& app, const QString& action, std::optional<Action> builtIn,
             const std::optional<QString>& bundleID) {
    if (builtIn) {
        for (const auto& example : Mapping::examples()) {
            if (example.action == *builtIn)
                return example.address;
        }
    }
    QString application = app.value_or(QString());
    if (bundleID == QStringLiteral("com.spotify.client"))
        application = QStringLiteral("spotify");
    else if (bundleID == presenterApplicationID)
        application = QStringLiteral("keynote");
    return QLatin1Char('/') + slug(application, QStringLiteral("mapping")) + QLatin1Char('/') +
           slug(action, QStringLiteral("action"));
}

QString slug(const QString& text, const QString& fallback) {
    const QString folded = Text::withoutDiacritics(text).toLower();
    QStringList runs;
    QString run;
    for (const QChar c : folded) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            run += c;
        } else if (!run.isEmpty()) {
            runs.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs.append(run);
    const QString joined = runs.join(QLatin1Char('-'));
    if (joined.isEmpty())
        return fallback;
    // Only ASCII is left, so a code unit is a character.
    return joined.left(segmentLimit);
}

} // namespace MappingAddressSuggestion
