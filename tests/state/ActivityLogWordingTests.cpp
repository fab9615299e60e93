// The log's wording is the contract between the engine and the Activity page: every sentence the engine, the
// executors and the handoff write, with the level, mode and cue traffic it must show. A second test reads the sources
// and fails for any logged literal that no sentence here covers, so a new or reworded line needs its row.
#include "Pages/Activity/State/ActivitySeverity.hpp"
#include "support/CaseName.hpp"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using S = ActivitySeverity;

struct Sentence {
    const char16_t* text;
    S level;
    bool diagnostic;
    bool oscActivity;
};

void PrintTo(const Sentence& sentence, std::ostream* out) {
    *out << QString::fromUtf16(sentence.text).toStdString();
}

// Labels as the engine builds them: a cue's address and name, or "Test · " and the entry's name.
const Sentence loggedSentences[] = {
    // Receiver.
    {u"Listening on 127.0.0.1:9000 (UDP).", S::success, false, false},
    {u"Receiver stopped.", S::info, false, false},
    {u"Receiver failed \u00B7 Receiver ended unexpectedly.", S::error, false, false},
    {u"Receiver failed \u00B7 Bind 127.0.0.1:9000: Address already in use.", S::error, false, false},
    {u"Receiver failed \u00B7 Receive UDP: Network is down.", S::error, false, false},
    {u"Receiver busy. Dropped 3 UDP packets.", S::warning, false, false},
    {u"Malformed OSC packet", S::error, false, false},
    {u"Unsupported OSC type tag", S::info, false, false},
    {u"Future OSC bundle discarded", S::info, false, false},
    {u"OSC packet exceeds a parser limit", S::info, false, false},
    // Dispatch.
    {u"Unknown OSC address \u00B7 /keynote/nowhere", S::warning, false, true},
    {u"4 unmapped OSC messages in bundle.", S::info, false, true},
    {u"Mapping disabled \u00B7 /keynote/next", S::warning, false, true},
    {u"Mapping disabled \u00B7 Open Notes", S::warning, false, true},
    {u"Mapping awaiting approval \u00B7 /action/custom", S::warning, false, true},
    {u"Skipped 2 Impress jump cues. Supply one positive OSC int32 slide number.", S::warning, false, false},
    {u"Action queue full. Skipped 5 OSC cues.", S::warning, false, false},
    {u"Discarded 3 queued OSC actions.", S::info, false, false},
    {u"Display handoff \u00B7 Coalesced duplicate request \u00B7 /keynote/stop \u2192 Impress Stop", S::info, false,
     false},
    // The action queue.
    {u"Running /keynote/next \u2192 Impress Next.", S::info, false, true},
    {u"Completed /keynote/next \u2192 Impress Next.", S::success, false, true},
    {u"/keynote/next \u2192 Impress Next failed \u00B7 Action timed out after 30 seconds.", S::error, false, true},
    {u"Running Test \u00B7 Impress Next.", S::info, false, false},
    {u"Completed Test \u00B7 Impress Next.", S::success, false, false},
    {u"Test \u00B7 Impress Next failed \u00B7 Open an Impress presentation first.", S::error, false, false},
    {u"Skipped queued cue because its mapping changed or the receiver stopped \u00B7 /keynote/next \u2192 Impress Next",
     S::warning, false, false},
    {u"Test requires a positive slide number.", S::info, false, false},
    {u"Test requires a valid shortcut name or identifier.", S::info, false, false},
    {u"Action queue full. Test skipped.", S::warning, false, false},
    {u"Return to ZEDI \u00B7 Using Stop-first compatibility \u00B7 The running ZEDI process could not be verified.",
     S::warning, false, false},
    {u"Return to ZEDI \u00B7 Using Stop-first compatibility \u00B7 The handoff runtime is unavailable.", S::warning,
     false, false},
    // Guided actions and sequences, through the queue's failure line.
    {u"Open Notes failed \u00B7 This app is unavailable. Choose an installed copy in Action Builder.", S::error, false,
     false},
    {u"Test \u00B7 Send Save failed \u00B7 Quorvel could not send this shortcut. Make sure the app is in front and the "
     u"key exists on this keyboard.",
     S::error, false, false},
    {u"Test \u00B7 Save failed \u00B7 This app is not on the accessibility bus. Restart it if it was open before the "
     u"bus "
     u"was turned on; apps without toolkit accessibility never join it. Try a keyboard shortcut.",
     S::error, false, false},
    // Spotify.
    {u"Running /spotify/play \u2192 Spotify Play.", S::info, false, true},
    {u"Completed /spotify/play \u2192 Spotify Play.", S::success, false, true},
    {u"/spotify/play \u2192 Spotify Play \u00B7 Spotify did not start playback.", S::warning, false, true},
    {u"/spotify/pause \u2192 Spotify Pause \u00B7 Spotify did not pause.", S::warning, false, true},
    {u"/spotify/play \u2192 Spotify Play \u00B7 Spotify is not installed.", S::info, false, true},
    {u"/spotify/play \u2192 Spotify Play \u00B7 Spotify did not finish launching. Try the cue once Spotify is ready.",
     S::warning, false, true},
    {u"Test \u00B7 Spotify Play \u00B7 Automation denied. Check System Settings \u2192 Privacy & Security \u2192 "
     u"Automation.",
     S::error, false, false},
    {u"Test \u00B7 Spotify Play \u00B7 Spotify did not report its playback state.", S::warning, false, false},
    {u"Test \u00B7 Spotify Play \u00B7 Spotify could not restore its intended application volume.", S::warning, false,
     false},
    {u"/spotify/play \u2192 Spotify Play \u00B7 Superseded by a newer Spotify cue", S::info, false, true},
    {u"/spotify/play \u2192 Spotify Play \u00B7 Already running", S::info, false, true},
    {u"/spotify/play \u2192 Spotify Play \u00B7 Skipped queued cue because its mapping changed or the receiver stopped",
     S::warning, false, true},
    // Scripts.
    {u"Running /action/custom \u2192 Say Hello.", S::info, false, true},
    {u"Completed /action/custom \u2192 Say Hello.", S::success, false, true},
    {u"/action/custom \u2192 Say Hello \u00B7 hello", S::info, false, true},
    {u"/action/custom \u2192 Say Hello failed \u00B7 Script execution timed out.", S::error, false, true},
    {u"Test \u00B7 Say Hello failed \u00B7 Script exited with status 2.", S::error, false, false},
    {u"Test \u00B7 Say Hello failed \u00B7 Local approval required.", S::error, false, false},
    {u"Local action queue full \u00B7 Say Hello", S::info, false, false},
    // Settings.
    {u"Saved settings could not be loaded. Using defaults.", S::info, true, false},
    {u"Saved settings replaced a stored document that could not be read; its bytes are kept under "
     u"\u201Cvarnel-settings-v1.unreadable\u201D.",
     S::info, true, false},
    {u"UDP port changed to 9001.", S::info, false, false},
    {u"Local actions unavailable \u00B7 Enter a script of up to 16 KB.", S::warning, false, false},
    {u"Guided actions unavailable \u00B7 Choose an installed application.", S::warning, false, false},
    {u"Sequences unavailable \u00B7 Enter a mapping name and a literal OSC address.", S::warning, false, false},
    // The presentation session.
    {u"Display handoff \u00B7 Start ignored because playback is active. Existing capture preserved.", S::info, false,
     false},
    {u"Display handoff \u00B7 Switching Impress presentations with the existing capture.", S::info, false, false},
    {u"Display handoff \u00B7 Created presentation session for libreoffice-impress.", S::info, false, false},
    {u"Display handoff \u00B7 Specific Impress Start \u00B7 verified playback \u00B7 1.25 seconds.", S::info, false,
     false},
    {u"Display handoff \u00B7 Specific Impress Start \u00B7 start failed \u00B7 0.40 seconds.", S::error, false, false},
    {u"Display handoff \u00B7 Start failed and playback may be active. Existing capture preserved for Stop.", S::error,
     false, false},
    {u"Display handoff \u00B7 Invalidated presentation session \u00B7 Stop completed.", S::info, false, false},
    {u"Display handoff \u00B7 Invalidated presentation session \u00B7 24-hour recovery limit reached.", S::info, false,
     false},
    // ZEDI in front, its output window, and the handoff's own lines.
    {u"Return to ZEDI \u00B7 Start discovery \u00B7 42 \u00B7 com.soloautomation.solopro \u00B7 process start "
     u"identity recorded",
     S::info, true, false},
    {u"Return to ZEDI \u00B7 Start discovery \u00B7 42 \u00B7 com.soloautomation.solopro \u00B7 process start "
     u"identity unavailable",
     S::info, true, false},
    {u"Return to ZEDI \u00B7 Stop discovery \u00B7 Impress 7 \u00B7 captured PID revalidated \u00B7 foreground "
     u"Keynote",
     S::info, true, false},
    {u"Return to ZEDI \u00B7 Stop discovery 2/4 \u00B7 no captured PID", S::info, true, false},
    {u"Return to ZEDI \u00B7 Impress hide \u00B7 PID 7 \u00B7 accepted=true", S::info, true, false},
    {u"Return to ZEDI \u00B7 Impress unhide \u00B7 PID 7 \u00B7 accepted=false", S::info, true, false},
    {u"Return to ZEDI \u00B7 Activation 1/4 \u00B7 ZEDI PID 42 \u00B7 accepted=true \u00B7 foreground "
     u"com.soloautomation.solopro PID 42, terminated=false \u00B7 Impress hidden or exited=true",
     S::info, true, false},
    {u"ZEDI-first \u00B7 Activation 2/4 \u00B7 ZEDI PID 42 \u00B7 accepted=false \u00B7 foreground unavailable "
     u"\u00B7 Impress hidden or exited=false",
     S::info, true, false},
    {u"Returned to SOLOstudio.", S::success, false, false},
    {u"Return to ZEDI \u00B7 The desktop did not bring SOLOstudio to the foreground.", S::warning, false, false},
    {u"Return to ZEDI \u00B7 SOLOstudio is active, but the desktop did not confirm that the Impress editor was hidden.",
     S::warning, false, false},
    {u"Return to ZEDI \u00B7 Quorvel could not locate a verified running SOLOstudio PRO process.", S::warning, false,
     false},
    {u"Return to ZEDI \u00B7 Another app came forward during the handoff.", S::info, false, false},
    {u"Return to ZEDI \u00B7 The foreground handoff was cancelled.", S::info, false, false},
    {u"ZEDI output \u00B7 Foreground handoff confirmed. Starting output restoration.", S::info, false, false},
    {u"ZEDI output \u00B7 Restoration skipped because the foreground handoff did not complete.", S::warning, false,
     false},
    {u"ZEDI output \u00B7 Remembered the fullscreen window on the external display.", S::info, false, false},
    {u"ZEDI output \u00B7 Allow Quorvel in System Settings \u2192 Privacy & Security \u2192 Accessibility.", S::info,
     false, false},
    {u"ZEDI output \u00B7 The accessibility bus is off. Turn it on in Quorvel\u2019s Settings, then restart ZEDI.",
     S::info, false, false},
    {u"ZEDI output \u00B7 Quorvel could not identify a running SOLOstudio PRO process for capture.", S::warning, false,
     false},
    {u"ZEDI output \u00B7 No separate external display was detected.", S::info, false, false},
    {u"ZEDI output \u00B7 Quorvel could not inspect ZEDI\u2019s windows.", S::warning, false, false},
    {u"ZEDI output \u00B7 ZEDI\u2019s window list did not respond in time.", S::warning, false, false},
    {u"ZEDI output \u00B7 No fullscreen ZEDI output was found. Make the output fullscreen on the external display "
     u"before Impress Start.",
     S::info, false, false},
    {u"ZEDI output \u00B7 Several ZEDI windows fill external displays. Quorvel could not identify a single output "
     u"window.",
     S::warning, false, false},
    {u"ZEDI output \u00B7 The remembered output window is visible on the external display.", S::success, false, false},
    {u"ZEDI output \u00B7 Selected the second SOLOstudio PRO menu entry. The remembered output window is visible.",
     S::success, false, false},
    {u"ZEDI output \u00B7 Selected the second SOLOstudio PRO menu entry. Quorvel could not independently confirm the "
     u"external output is visible.",
     S::warning, false, false},
    {u"ZEDI output \u00B7 The desktop did not confirm the remembered window was visible. Quorvel could not verify the "
     u"external output.",
     S::warning, false, false},
    {u"ZEDI output \u00B7 Accessibility permission is required to restore the output window.", S::warning, false,
     false},
    {u"ZEDI output \u00B7 Quorvel could not restore the output window: the accessibility bus is off.", S::warning,
     false, false},
    {u"ZEDI output \u00B7 Output window restoration was cancelled.", S::info, false, false},
    {u"ZEDI output \u00B7 ZEDI is no longer in front. Quorvel left the output window alone.", S::info, false, false},
    {u"ZEDI output \u00B7 The original external display is unavailable.", S::warning, false, false},
    {u"ZEDI output \u00B7 The remembered output window is no longer fullscreen on its original display.", S::info,
     false, false},
    // Keynote Stop's failures reach the log through the queue's failure line.
    {u"/keynote/stop \u2192 Impress Stop failed \u00B7 Presentation stopped, but ZEDI was not verified on both "
     u"displays. Use Impress Stop (Compatibility) to retry the handoff.",
     S::error, false, true},
    {u"/keynote/stop \u2192 Impress Stop failed \u00B7 ZEDI returned, but Quorvel\u2019s window policy restoration "
     u"could not be verified.",
     S::error, false, true},
    // The window's own lifecycle.
    {u"Window lifecycle \u00B7 main window became key \u00B7 requested=0 \u00B7 before=1 \u00B7 accepted=true \u00B7 "
     u"actual policy=0 \u00B7 main window open=true \u00B7 tracked=true \u00B7 visible=true \u00B7 minimized=false "
     u"\u00B7 app hidden=false \u00B7 foreground=true \u00B7 scoped=false",
     S::info, true, false},
    {u"Window lifecycle \u00B7 main window will close \u00B7 actual policy=1 \u00B7 main window open=false \u00B7 "
     u"tracked=false \u00B7 visible=false \u00B7 minimized=false \u00B7 app hidden=false \u00B7 foreground=false "
     u"\u00B7 scoped=false",
     S::info, true, false},
    // The handoff trace.
    {u"Transition timing \u00B7 +0.0 ms \u00B7 \u03940.0 ms \u00B7 Impress Stop dequeued", S::info, true, false},
    {u"Transition timing \u00B7 +412.5 ms \u00B7 \u039412.5 ms \u00B7 Stop returned an error \u00B7 Keynote failed",
     S::info, true, false},
};

class LoggedSentence : public ::testing::TestWithParam<Sentence> {};

TEST_P(LoggedSentence, ShowsItsLevelModeAndCueTraffic) {
    const QString text = QString::fromUtf16(GetParam().text);
    EXPECT_EQ(rawValue(ActivitySeverities::classify(text)), rawValue(GetParam().level));
    EXPECT_EQ(ActivitySeverities::isDiagnostic(text), GetParam().diagnostic);
    EXPECT_EQ(ActivitySeverities::isOSCActivity(text), GetParam().oscActivity);
}

INSTANTIATE_TEST_SUITE_P(EngineLog, LoggedSentence, ::testing::ValuesIn(loggedSentences),
                         [](const auto& info) { return caseName(info.index, QString::fromUtf16(info.param.text)); });

// --- The sources' own log calls -----------------------------------------------------------------------------------

struct SourceLiteral {
    QString file;
    QString text;
};

// The text of a C++ string literal body: the escapes our sources use.
QString unescape(const QString& body) {
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != QLatin1Char('\\') || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const QChar next = body[++i];
        if (next == QLatin1Char('u') && i + 4 < body.size()) {
            out += QChar(char16_t(body.mid(i + 1, 4).toUShort(nullptr, 16)));
            i += 4;
        } else if (next == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else {
            out += next;
        }
    }
    return out;
}

// The argument list of a call whose opening parenthesis ends at `from`, up to its matching parenthesis.
QString argumentsAt(const QString& source, qsizetype from) {
    int depth = 1;
    bool inString = false;
    qsizetype i = from;
    for (; i < source.size() && depth > 0; ++i) {
        const QChar c = source[i];
        if (inString) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        }
    }
    return source.mid(from, i - from);
}

// Every QStringLiteral in the text, its adjacent pieces joined.
QStringList literalsIn(const QString& text) {
    static const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\))re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList found;
    for (auto match = literal.globalMatch(text); match.hasNext();) {
        QString joined;
        for (auto part = piece.globalMatch(match.next().captured(1)); part.hasNext();)
            joined += unescape(part.next().captured(1));
        found.append(joined);
    }
    return found;
}

std::vector<QString> sourceFiles() {
    std::vector<QString> files;
    for (const char* folder : {"Engine", "Executors", "Handoff"}) {
        const QDir dir(QStringLiteral(QUORVEL_SOURCE_DIR "/VarnelDesk/") + QLatin1String(folder));
        for (const auto& name : dir.entryList({QStringLiteral("*.cpp")}, QDir::Files, QDir::Name))
            files.push_back(dir.filePath(name));
    }
    return files;
}

QString read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The literals inside the calls that match `head` (ending at the call's opening parenthesis).
std::vector<SourceLiteral> literalsOfCalls(const QRegularExpression& head) {
    std::vector<SourceLiteral> found;
    for (const auto& path : sourceFiles()) {
        const QString source = read(path);
        for (auto match = head.globalMatch(source); match.hasNext();) {
            for (const auto& text : literalsIn(argumentsAt(source, match.next().capturedEnd())))
                found.push_back({QFileInfo(path).fileName(), text});
        }
    }
    return found;
}

// A literal is covered when some sentence holds it, each %N standing for any text.
bool covered(const QString& literal) {
    QStringList pieces = literal.split(QRegularExpression(QStringLiteral(R"(%\d)")));
    for (auto& piece : pieces)
        piece = QRegularExpression::escape(piece);
    const QRegularExpression expression(pieces.join(QStringLiteral(".*")),
                                        QRegularExpression::DotMatchesEverythingOption);
    return std::any_of(std::begin(loggedSentences), std::end(loggedSentences), [&](const Sentence& sentence) {
        return expression.match(QString::fromUtf16(sentence.text)).hasMatch();
    });
}

// Pieces such as " · " or "." carry no wording of their own.
bool hasWords(const QString& literal) {
    static const QRegularExpression word(QStringLiteral(R"(\p{L}{3,})"));
    return word.match(literal).hasMatch();
}

TEST(EngineLogWording, EveryLoggedLiteralHasItsSentence) {
    // record(...), write(...), log(...) and the constant prefixes the lines begin with.
    const QRegularExpression calls(QStringLiteral(R"((?:^|[^\w])(?:record|write|log)\s*\()"));
    auto literals = literalsOfCalls(calls);
    const QRegularExpression prefix(QStringLiteral(
        R"re(const QString \w*(?:[Pp]refix|endedUnexpectedly)\s*=\s*(QStringLiteral\((?:\s*"(?:[^"\\]|\\.)*")+\)))re"));
    for (const auto& path : sourceFiles()) {
        for (auto match = prefix.globalMatch(read(path)); match.hasNext();) {
            for (const auto& text : literalsIn(match.next().captured(1)))
                literals.push_back({QFileInfo(path).fileName(), text});
        }
    }
    ASSERT_GT(literals.size(), 40u) << "the scan no longer finds the engine's log calls";
    for (const auto& [file, text] : literals) {
        if (hasWords(text)) {
            EXPECT_TRUE(covered(text)) << file.toStdString() << ": \"" << text.toStdString() << "\" has no sentence";
        }
    }
}

TEST(EngineLogWording, EveryTraceMarkIsDiagnosticInformation) {
    const QRegularExpression marks(QStringLiteral(R"((?:^|[^\w])(?:mark|markFinal)\s*\()"));
    const auto literals = literalsOfCalls(marks);
    ASSERT_GT(literals.size(), 40u) << "the scan no longer finds the trace's marks";
    for (const auto& [file, text] : literals) {
        const QString line = QStringLiteral("Transition timing \u00B7 +1.0 ms \u00B7 \u03941.0 ms \u00B7 ") + text;
        EXPECT_TRUE(ActivitySeverities::isDiagnostic(line)) << file.toStdString() << ": " << text.toStdString();
        EXPECT_EQ(ActivitySeverities::classify(line), S::info) << file.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(ActivitySeverities::isOSCActivity(line)) << text.toStdString();
    }
}

} // namespace
