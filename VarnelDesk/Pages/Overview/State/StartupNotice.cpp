/*
 * Turns the list of parts that were not loaded into the texts of one notice. An empty list gives
 * none, a list that starts with the whole show takes its own path and returns early, and otherwise
 * the names and reasons of the parts are joined in list order.
 */
#include "Pages/Overview/State/StartupNotice.hpp"

#include <QStringList>

namespace {

QString partName(StartupNotice::NotLoaded::Part part) {
    using Part = StartupNotice::NotLoaded::Part;
    switch (part) {
    case Part::show:
        return QStringLiteral("show");
    case Part::localActions:
        return QStringLiteral("local actions");
    case Part::visualActions:
        return QStringLiteral("guided actions");
    case Part::sequences:
        return QStringLiteral("sequences");
    }
    return {};
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& names) {
    // value(0) gives an empty string for an empty list, so no names need no case of their own.
    if (names.size() < 2)
        return names.value(0);
    // With three names, mid(0, 2) joins the first two by a comma and the last follows "and".
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString keptSentence(const QString& keptAt) {
    // The leading space lets the sentence follow a reason directly.
    return keptAt.isEmpty() ? QString() : QStringLiteral(" The original is kept as %1.").arg(keptAt);
}

} // namespace

std::optional<StartupNotice> StartupNotice::of(const QList<NotLoaded>& notLoaded) {
    if (notLoaded.isEmpty())
        return std::nullopt;
    StartupNotice notice;
    notice.title = QStringLiteral("Show Not Loaded");
    const NotLoaded& first = notLoaded.first();
    // Only the first entry is tested, so an entry for the whole show has to lead the list.
    if (first.part == NotLoaded::Part::show) {
        notice.text = QStringLiteral("Quorvel could not load your saved show.");
        notice.summary = QStringLiteral("Saved show not loaded");
        notice.reasons = first.reason;
        notice.informativeText =
            first.reason + keptSentence(first.keptAt) +
            (first.keptAt.isEmpty()
                 ? QStringLiteral(" Quorvel runs with the default settings and leaves the file as it is; changes "
                                  "cannot be saved until it can be read.")
                 : QStringLiteral(" Quorvel runs with the default settings; your next change is saved in place of "
                                  "the show, and the kept copy stays."));
        return notice;
    }
    QStringList names;
    QStringList reasons;
    for (const NotLoaded& part : notLoaded) {
        names.append(partName(part.part));
        reasons.append(part.reason);
    }
    notice.text = QStringLiteral("Quorvel did not load your %1.").arg(listed(names));
    notice.summary = listed(names) + QStringLiteral(" not loaded");
    // Index 0 exists even for an empty name, as the suffix is already there: "sequences not
    // loaded" becomes "Sequences not loaded".
    notice.summary[0] = notice.summary[0].toUpper();
    notice.reasons = reasons.join(u' ');
    notice.informativeText = notice.reasons + keptSentence(first.keptAt) +
                             QStringLiteral(" The rest of your show is loaded. Cues for what was left out are "
                                            "refused, and no change can be saved until the show is corrected.");
    return notice;
}
