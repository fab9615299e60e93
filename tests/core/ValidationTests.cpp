/*
 * Checks which settings documents the validators accept and which single sentence they report when
 * they refuse one. A table-driven case edits a default document, and validateAll then runs the
 * four validators in a fixed order: mappings, scripts, guided actions, sequences. Each later
 * validator receives the addresses already taken, so an address clash is reported by the later
 * table in its own words. Cases that break several rules at once pin the order of the checks. The
 * plain tests at the end look at the returned tables, at reserved addresses and at a sequence
 * validated by itself.
 */
#include "VarnelCore/VarnelSettings.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace {
// The same visible text in two encodings: one code point U+00E9 here, and a plain e followed by
// the combining accent U+0301 below. QString's == sees two different strings, so a clash between
// them is found only if the validators compare canonical forms.
const QString nfcCafe = QStringLiteral("/caf\u00E9");
const QString nfdCafe = QStringLiteral("/cafe\u0301");

// Everything but the address satisfies the script rules, so a case that fails has failed for the
// address or for what it changed afterwards. The script is left unapproved, which validation
// accepts.
LocalAction scriptAt(const QString& address) {
    LocalAction script;
    script.setName(QStringLiteral("Lights"));
    script.setAddress(address);
    script.setSource(QStringLiteral("echo on"));
    return script;
}

// OpenApp needs an application, so the bundle identifier is filled in; the guidedStepOwnRule case
// clears it to provoke the refusal.
VisualAction guidedAt(const QString& address) {
    return VisualAction(QStringLiteral("Open"), address, QStringLiteral("com.example.app"), VisualAction::OpenApp{});
}

// Takes tenths of a second, so 5 is half a second and 600 is a minute. Each call draws a new id,
// because repeated step ids are themselves a failure.
SequenceStep::Wait waitOf(qint64 tenths) {
    return SequenceStep::Wait{QUuid::createUuid(), tenths};
}

// The default argument is evaluated anew on each call, so two sequences built without steps never
// share a step id. Passing {} is different from leaving the argument out: it gives a sequence with
// no steps at all.
SequenceMapping sequenceAt(const QString& address, QList<SequenceStep> steps = {waitOf(5)}) {
    SequenceMapping sequence;
    sequence.name = QStringLiteral("Show");
    sequence.address = address;
    sequence.steps = std::move(steps);
    return sequence;
}

// Calls waitOf once for each step rather than copying one step, so the ids stay distinct and only
// the count or the duration can be at fault.
QList<SequenceStep> waits(int count, qint64 tenths = 5) {
    QList<SequenceStep> steps;
    for (int i = 0; i < count; ++i)
        steps.append(waitOf(tenths));
    return steps;
}

// Builds entries at /many/0, /many/1 and so on up to count - 1. The addresses differ, so a list of
// 129 breaks the count rule without also breaking uniqueness. The element type is taken from what
// make returns, which lets one helper serve all four tables.
template <typename Make> auto manyOf(int count, Make make) {
    QList<decltype(make(QString()))> list;
    for (int i = 0; i < count; ++i)
        list.append(make(QStringLiteral("/many/%1").arg(i)));
    return list;
}

// Runs the validators as the model does at load and save, each reserving the addresses of the tables before it.
// Returns the sentence of the first failure, or an empty text.
QString validateAll(const VarnelSettings& settings) {
    // Only InvalidSettings is turned into text; another kind of exception escapes and fails the
    // test instead of passing for a sentence.
    try {
        // The set grows from table to table, so the order of these calls decides which table
        // reports a shared address. Moving the guided actions ahead of the scripts would blame the
        // script where guidedAtScriptAddress expects the guided action to be blamed.
        QSet<QString> reserved = settings.validatedMappings().addresses();
        reserved.unite(settings.validatedLocalActions(reserved).addresses());
        reserved.unite(settings.validatedVisualActions(reserved).addresses());
        // Sequences come last, so no later table needs their addresses and the result is dropped.
        settings.validatedSequences(reserved);
        return {};
    } catch (const InvalidSettings& error) {
        // The exception carries its text twice, as UTF-8 bytes and as a QString; each failing case
        // also checks that the two agree.
        EXPECT_EQ(QString::fromUtf8(error.what()), error.message());
        return error.message();
    }
}

// Appends to the example mappings of the default document instead of replacing them. Cases rely on
// this: adding /keynote/next once is already a repeated address.
void addMapping(VarnelSettings& s, Mapping mapping) {
    s.mappings.append(std::move(mapping));
}
void addScript(VarnelSettings& s, LocalAction script) {
    // The change is made on a local copy of the list, so it reaches the document only through the
    // setter. The two helpers below work the same way.
    auto list = s.localActions();
    list.append(std::move(script));
    s.setLocalActions(list);
}
void addGuided(VarnelSettings& s, VisualAction action) {
    auto list = s.visualActions();
    list.append(std::move(action));
    s.setVisualActions(list);
}
void addSequence(VarnelSettings& s, SequenceMapping sequence) {
    auto list = s.sequences();
    list.append(std::move(sequence));
    s.setSequences(list);
}

// The default action needs no shortcut, content or file, so the address is the only thing that can
// be wrong. With an action that does need content, the same helper yields a mapping that lacks it.
Mapping mappingAt(const QString& address, Action action = Action::keynoteNext) {
    return Mapping(address, action);
}
Mapping named(const QString& name) {
    Mapping mapping = mappingAt(QStringLiteral("/named"));
    mapping.displayName = name;
    return mapping;
}
// The limit of 10 seconds is 100 tenths. The value counts only for actions that fade: 500 on
// keynoteStart is accepted.
Mapping faded(Action action, qint64 tenths) {
    Mapping mapping = mappingAt(QStringLiteral("/faded"), action);
    mapping.fadeTenths = tenths;
    return mapping;
}
// An absent value and an empty text are different things here. std::nullopt means there is no
// fixed number, which is valid, while an empty QString is a fixed number that cannot be read and
// is refused.
Mapping slide(std::optional<QString> fixed) {
    return Mapping(QStringLiteral("/goto/fixed"), Action::keynoteGoto, {}, std::move(fixed));
}
Mapping shortcutNamed(const QString& shortcut) {
    return Mapping(QStringLiteral("/run"), Action::shortcut, shortcut);
}

// One row of the tables below. GoogleTest builds the test name from the name field, so it must be
// unique within its table and hold only letters, digits and underscores.
struct Rule {
    const char* name;
    // Starts from a default document, which is valid by itself, so a failure comes from the edit.
    std::function<void(VarnelSettings&)> edit;
    const char* sentence; // nullptr: the document is valid
};

// Four tables are instantiated on this one fixture, so mappings, scripts, guided actions and
// sequences all pass through the same test body.
class Rules : public ::testing::TestWithParam<Rule> {};

TEST_P(Rules, ReportOnlyTheFirstFailureInItsOwnWords) {
    VarnelSettings settings;
    // Each case gets its own fresh document, so edits cannot leak from one row to the next.
    GetParam().edit(settings);
    // Compares the whole sentence, so a document with several faults passes only if the expected
    // one was found first. A null sentence becomes an empty text, which equals the null QString
    // that validateAll returns on success.
    EXPECT_EQ(validateAll(settings), QString::fromUtf8(GetParam().sentence ? GetParam().sentence : ""));
}

// The limits are tested from both sides: 0 and 65536 are refused, 1 and 65535 accepted.
constexpr const char* portSentence = "Enter a port from 1 to 65535.";
// Length is counted in bytes with the slash included: a slash and 255 letters make 256 and pass,
// one more letter fails. Spaces and pattern characters such as * are refused too, since the
// address must be literal.
constexpr const char* mappingAddress = "Enter a literal OSC address starting with / for every mapping.";
// Bytes are counted in UTF-8, not characters: 64 times é is 128 bytes and passes, and one more a
// makes 129 and fails. Padding counts as well, so two spaces and 127 letters are refused at 129
// bytes although trimming would leave 127.
constexpr const char* nameSentence = "Enter an action name of up to 128 bytes.";
// The fade is checked before the content: a spotifyTrack with 101 tenths and no track reports the
// fade.
constexpr const char* fadeSentence = "Choose a Spotify fade duration from 0 to 10 seconds.";
// Surrounding spaces are tolerated, so " 12 " passes, while 0 and an empty text do not.
constexpr const char* slideSentence = "Enter a fixed slide number from 1 to 2147483647.";
constexpr const char* shortcutSentence = "Enter a valid shortcut name or identifier.";
// Reported for a repeated id as well as for a repeated address. Case matters in addresses, so
// /Keynote/next may stand beside /keynote/next.
constexpr const char* mappingUnique = "Each OSC address must be unique.";
// Covers a clash with a mapping, a clash between two scripts, and two scripts with one id.
constexpr const char* scriptUnique = "Each OSC address must be unique across mappings and local actions.";
constexpr const char* guidedUnique = "That OSC address is already in use.";
// Also stands for ids repeated between sequences, whether of the sequences themselves or of their
// steps.
constexpr const char* sequenceUnique = "Each mapping needs a unique OSC address and unique actions.";
constexpr const char* sequenceName = "Enter a mapping name and a literal OSC address.";
// Serves three failures: no steps, more than 16 steps, and two steps with the same id in one
// sequence.
constexpr const char* stepCount = "A mapping needs between 1 and 16 distinct actions.";
// Reported when a script step carries an address other than that of the sequence it belongs to.
constexpr const char* scriptAddress = "Review the script at this OSC address.";
// Durations are whole tenths, so the accepted range is 1 to 600; 0 and 601 are the nearest refused
// values.
constexpr const char* waitSentence = "Wait must be from 0.1 to 60 seconds.";

// Within the mappings the order is port, count, the rules of each mapping, then uniqueness. The
// last case shows the final step: two mappings share /faded and both ask for 200 tenths, and the
// fade is reported, not the clash.
INSTANTIATE_TEST_SUITE_P(
    Mappings, Rules,
    ::testing::Values(
        Rule{"defaultDocument", [](VarnelSettings&) {}, nullptr},
        Rule{"port0", [](VarnelSettings& s) { s.port = 0; }, portSentence},
        Rule{"port1", [](VarnelSettings& s) { s.port = 1; }, nullptr},
        Rule{"port65535", [](VarnelSettings& s) { s.port = 65535; }, nullptr},
        Rule{"port65536", [](VarnelSettings& s) { s.port = 65536; }, portSentence},
        Rule{"portBeforeMappings",
             [](VarnelSettings& s) {
                 // Breaks three rules together: a negative port, 130 mappings and an address
                 // without a slash. The port has to win.
                 s.port = -1;
                 s.mappings = manyOf(129, [](const QString& a) { return mappingAt(a); });
                 s.mappings.append(mappingAt(QStringLiteral("bad")));
             },
             portSentence},
        Rule{"noMappings", [](VarnelSettings& s) { s.mappings.clear(); }, nullptr},
        Rule{"128Mappings",
             [](VarnelSettings& s) { s.mappings = manyOf(128, [](const QString& a) { return mappingAt(a); }); },
             nullptr},
        Rule{"129Mappings",
             [](VarnelSettings& s) { s.mappings = manyOf(129, [](const QString& a) { return mappingAt(a); }); },
             "Use at most 128 mappings."},
        Rule{"addressWithoutSlash", [](VarnelSettings& s) { addMapping(s, mappingAt(QStringLiteral("cue"))); },
             mappingAddress},
        Rule{"emptyAddress", [](VarnelSettings& s) { addMapping(s, mappingAt(QString())); }, mappingAddress},
        Rule{"addressWithSpace", [](VarnelSettings& s) { addMapping(s, mappingAt(QStringLiteral("/a b"))); },
             mappingAddress},
        Rule{"addressWithPattern", [](VarnelSettings& s) { addMapping(s, mappingAt(QStringLiteral("/a*"))); },
             mappingAddress},
        Rule{"address256Bytes",
             [](VarnelSettings& s) { addMapping(s, mappingAt(u'/' + QString(255, u'a'))); }, nullptr},
        Rule{"address257Bytes",
             [](VarnelSettings& s) { addMapping(s, mappingAt(u'/' + QString(256, u'a'))); }, mappingAddress},
        Rule{"addressBeforeName",
             [](VarnelSettings& s) {
                 // The blank name would be refused too, so this shows that the address is looked
                 // at first.
                 Mapping mapping = named(QStringLiteral(" "));
                 mapping.address = QStringLiteral("bad");
                 addMapping(s, mapping);
             },
             mappingAddress},
        Rule{"blankName", [](VarnelSettings& s) { addMapping(s, named(QStringLiteral(" \n "))); }, nameSentence},
        Rule{"emptyName", [](VarnelSettings& s) { addMapping(s, named(QString())); }, nameSentence},
        Rule{"name128Bytes", [](VarnelSettings& s) { addMapping(s, named(QString(64, QChar(0xE9)))); }, nullptr},
        Rule{"name129Bytes",
             [](VarnelSettings& s) { addMapping(s, named(QString(64, QChar(0xE9)) + u'a')); }, nameSentence},
        Rule{"name126VisibleBytesPaddedTo129",
             [](VarnelSettings& s) { addMapping(s, named(QStringLiteral("  ") + QString(127, u'a'))); },
             nameSentence},
        Rule{"fade100", [](VarnelSettings& s) { addMapping(s, faded(Action::spotifyPlay, 100)); }, nullptr},
        Rule{"fade0", [](VarnelSettings& s) { addMapping(s, faded(Action::spotifyPause, 0)); }, nullptr},
        Rule{"fade101", [](VarnelSettings& s) { addMapping(s, faded(Action::spotifyPlay, 101)); }, fadeSentence},
        Rule{"fadeNegative", [](VarnelSettings& s) { addMapping(s, faded(Action::spotifyPause, -1)); },
             fadeSentence},
        Rule{"fadeOfKeynoteIgnored", [](VarnelSettings& s) { addMapping(s, faded(Action::keynoteStart, 500)); },
             nullptr},
        Rule{"fadeBeforeContent",
             [](VarnelSettings& s) { addMapping(s, faded(Action::spotifyTrack, 101)); }, fadeSentence},
        Rule{"gotoFromCue", [](VarnelSettings& s) { addMapping(s, slide(std::nullopt)); }, nullptr},
        Rule{"gotoFixed12", [](VarnelSettings& s) { addMapping(s, slide(QStringLiteral(" 12 "))); }, nullptr},
        Rule{"gotoFixed0", [](VarnelSettings& s) { addMapping(s, slide(QStringLiteral("0"))); }, slideSentence},
        Rule{"gotoFixedEmpty", [](VarnelSettings& s) { addMapping(s, slide(QString())); }, slideSentence},
        Rule{"shortcutEmpty", [](VarnelSettings& s) { addMapping(s, shortcutNamed(QString())); },
             shortcutSentence},
        Rule{"shortcutBlank", [](VarnelSettings& s) { addMapping(s, shortcutNamed(QStringLiteral("  "))); },
             shortcutSentence},
        Rule{"shortcutNamed", [](VarnelSettings& s) { addMapping(s, shortcutNamed(QStringLiteral("Lights"))); },
             nullptr},
        Rule{"trackWithoutContent",
             [](VarnelSettings& s) { addMapping(s, mappingAt(QStringLiteral("/t"), Action::spotifyTrack)); },
             "Enter a Spotify track link or URI."},
        Rule{"playlistWithoutContent",
             [](VarnelSettings& s) { addMapping(s, mappingAt(QStringLiteral("/p"), Action::spotifyPlaylist)); },
             "Enter a Spotify playlist link or URI."},
        Rule{"presentationWithoutFile",
             [](VarnelSettings& s) {
                 // mappingAt sets no file, and this action cannot do without one.
                 addMapping(s, mappingAt(QStringLiteral("/k"), Action::keynotePresentation));
             },
             "Choose a local presentation (.odp, .pptx, .ppt or .key)."},
        Rule{"repeatedAddress",
             [](VarnelSettings& s) { addMapping(s, mappingAt(QStringLiteral("/keynote/next"))); }, mappingUnique},
        Rule{"repeatedCanonicalAddress",
             [](VarnelSettings& s) {
                 // The two addresses differ as strings and have different ids, so only a canonical
                 // comparison makes them clash.
                 addMapping(s, mappingAt(nfcCafe));
                 addMapping(s, mappingAt(nfdCafe));
             },
             mappingUnique},
        Rule{"addressesDifferInCase",
             [](VarnelSettings& s) { addMapping(s, mappingAt(QStringLiteral("/Keynote/next"))); }, nullptr},
        Rule{"repeatedId",
             [](VarnelSettings& s) {
                 // The copy keeps the id of the first example mapping. Giving it a new address
                 // leaves the id as the only thing repeated.
                 Mapping copy = s.mappings.first();
                 copy.address = QStringLiteral("/other");
                 addMapping(s, copy);
             },
             mappingUnique},
        Rule{"validityBeforeUniqueness",
             [](VarnelSettings& s) { addMapping(s, faded(Action::spotifyPlay, 200)); addMapping(s, faded(Action::spotifyPlay, 200)); },
             fadeSentence}),
    [](const auto& info) { return std::string(info.param.name); });

// The scripts follow the same order as the mappings: count, own rules, uniqueness. They are
// checked against the mapping addresses as well as against each other.
INSTANTIATE_TEST_SUITE_P(
    LocalActions, Rules,
    ::testing::Values(
        Rule{"128Scripts",
             [](VarnelSettings& s) { s.setLocalActions(manyOf(128, [](const QString& a) { return scriptAt(a); })); },
             nullptr},
        Rule{"129Scripts",
             [](VarnelSettings& s) { s.setLocalActions(manyOf(129, [](const QString& a) { return scriptAt(a); })); },
             "Use at most 128 local actions."},
        Rule{"countBeforeMappingsOfOtherTables",
             [](VarnelSettings& s) {
                 // /many/0 is also the first script's address, so the document has both a clash
                 // and one script too many. The count is reported because it is checked first.
                 s.setLocalActions(manyOf(129, [](const QString& a) { return scriptAt(a); }));
                 s.mappings.append(mappingAt(QStringLiteral("/many/0")));
             },
             "Use at most 128 local actions."},
        Rule{"scriptOwnRule",
             [](VarnelSettings& s) {
                 // The address belongs to an example mapping and the source is blank. The script's
                 // own rule comes before the clash.
                 LocalAction script = scriptAt(QStringLiteral("/keynote/next"));
                 script.setSource(QStringLiteral("\n"));
                 addScript(s, script);
             },
             "Enter a script of up to 16 KB."},
        Rule{"scriptAddress", [](VarnelSettings& s) { addScript(s, scriptAt(QStringLiteral("x"))); },
             "Enter a literal OSC address beginning with /."},
        Rule{"scriptAtMappingAddress",
             [](VarnelSettings& s) { addScript(s, scriptAt(QStringLiteral("/keynote/next"))); }, scriptUnique},
        Rule{"scriptAtCanonicalMappingAddress",
             [](VarnelSettings& s) {
                 addMapping(s, mappingAt(nfcCafe));
                 addScript(s, scriptAt(nfdCafe));
             },
             scriptUnique},
        Rule{"twoScriptsOneAddress",
             [](VarnelSettings& s) {
                 addScript(s, scriptAt(QStringLiteral("/s")));
                 addScript(s, scriptAt(QStringLiteral("/s")));
             },
             scriptUnique},
        Rule{"twoScriptsOneId",
             [](VarnelSettings& s) {
                 // The same object is added twice, so both entries carry one id; the new address
                 // in between rules out an address clash.
                 LocalAction script = scriptAt(QStringLiteral("/s"));
                 addScript(s, script);
                 script.setAddress(QStringLiteral("/t"));
                 addScript(s, script);
             },
             scriptUnique},
        Rule{"scriptSharingIdWithMapping",
             [](VarnelSettings& s) {
                 // Ids need to be unique only inside their own table, so a script may carry the id
                 // of a mapping.
                 LocalAction script = scriptAt(QStringLiteral("/s"));
                 script.setId(s.mappings.first().id);
                 addScript(s, script);
             },
             nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Guided actions are checked against mappings and scripts together, because reserved holds both by
// the time they are validated.
INSTANTIATE_TEST_SUITE_P(
    GuidedActions, Rules,
    ::testing::Values(
        Rule{"128Guided",
             [](VarnelSettings& s) { s.setVisualActions(manyOf(128, [](const QString& a) { return guidedAt(a); })); },
             nullptr},
        Rule{"129Guided",
             [](VarnelSettings& s) { s.setVisualActions(manyOf(129, [](const QString& a) { return guidedAt(a); })); },
             "Use at most 128 guided actions."},
        Rule{"guidedOwnRule", [](VarnelSettings& s) { addGuided(s, guidedAt(QStringLiteral("x"))); },
             "Enter an OSC address beginning with /."},
        Rule{"guidedAtScriptAddress",
             [](VarnelSettings& s) {
                 // Both records are sound by themselves. The guided action is blamed because its
                 // table is validated after the scripts.
                 addScript(s, scriptAt(QStringLiteral("/s")));
                 addGuided(s, guidedAt(QStringLiteral("/s")));
             },
             guidedUnique},
        Rule{"guidedAtMappingAddress",
             [](VarnelSettings& s) { addGuided(s, guidedAt(QStringLiteral("/spotify/play"))); }, guidedUnique},
        Rule{"twoGuidedOneAddress",
             [](VarnelSettings& s) {
                 // Here the two spellings meet inside one table, not across tables.
                 addGuided(s, guidedAt(nfcCafe));
                 addGuided(s, guidedAt(nfdCafe));
             },
             guidedUnique},
        Rule{"twoGuidedOneId",
             [](VarnelSettings& s) {
                 VisualAction action = guidedAt(QStringLiteral("/g"));
                 addGuided(s, action);
                 action.address = QStringLiteral("/h");
                 addGuided(s, action);
             },
             guidedUnique},
        Rule{"disabledGuidedStillClashes",
             [](VarnelSettings& s) {
                 // Being disabled does not free an address: the entry still occupies it, so
                 // enabling it later cannot create a clash.
                 VisualAction action = guidedAt(QStringLiteral("/keynote/stop"));
                 action.enabled = false;
                 addGuided(s, action);
             },
             guidedUnique}),
    [](const auto& info) { return std::string(info.param.name); });

// Sequences add a level: the steps are validated too, each by the rules of its own kind. Those
// rules come before uniqueness, so a wait of 0 in a sequence at the taken address /keynote/goto
// reports the wait.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Rules,
    ::testing::Values(
        Rule{"128Sequences",
             [](VarnelSettings& s) { s.setSequences(manyOf(128, [](const QString& a) { return sequenceAt(a); })); },
             nullptr},
        Rule{"129Sequences",
             [](VarnelSettings& s) { s.setSequences(manyOf(129, [](const QString& a) { return sequenceAt(a); })); },
             "Use at most 128 sequence mappings."},
        Rule{"sequenceAddress", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("show"))); },
             sequenceName},
        Rule{"sequenceBlankName",
             [](VarnelSettings& s) {
                 // A tab is not empty but is blank, and a blank name counts as missing. Name and
                 // address share one sentence.
                 SequenceMapping sequence = sequenceAt(QStringLiteral("/show"));
                 sequence.name = QStringLiteral("\t");
                 addSequence(s, sequence);
             },
             sequenceName},
        Rule{"sequenceName129Bytes",
             [](VarnelSettings& s) {
                 SequenceMapping sequence = sequenceAt(QStringLiteral("/show"));
                 sequence.name = QString(129, u'n');
                 addSequence(s, sequence);
             },
             sequenceName},
        Rule{"sequenceName128Bytes",
             [](VarnelSettings& s) {
                 SequenceMapping sequence = sequenceAt(QStringLiteral("/show"));
                 sequence.name = QString(128, u'n');
                 addSequence(s, sequence);
             },
             nullptr},
        Rule{"nameBeforeSteps",
             [](VarnelSettings& s) {
                 // Both the name and the steps are missing; the name is checked first.
                 SequenceMapping sequence = sequenceAt(QStringLiteral("/show"), {});
                 sequence.name.clear();
                 addSequence(s, sequence);
             },
             sequenceName},
        Rule{"noSteps", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), {})); }, stepCount},
        Rule{"16Steps", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), waits(16))); },
             nullptr},
        Rule{"17Steps", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), waits(17))); },
             stepCount},
        Rule{"countBeforeStepRules",
             [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), waits(17, 0))); }, stepCount},
        Rule{"twoStepsOneId",
             [](VarnelSettings& s) {
                 // The repeated step is placed first and third, so comparing neighbours alone
                 // would miss it.
                 const SequenceStep::Wait wait = waitOf(3);
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {wait, waitOf(4), wait}));
             },
             stepCount},
        Rule{"wait1", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), {waitOf(1)})); },
             nullptr},
        Rule{"wait600", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), {waitOf(600)})); },
             nullptr},
        Rule{"wait0", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), {waitOf(0)})); },
             waitSentence},
        Rule{"wait601", [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/show"), {waitOf(601)})); },
             waitSentence},
        Rule{"stepsInOrder",
             [](VarnelSettings& s) {
                 // Both steps are invalid, and the first in list order is the one reported.
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {waitOf(601), shortcutNamed(QString())}));
             },
             waitSentence},
        Rule{"scriptStepElsewhere",
             [](VarnelSettings& s) {
                 // The script is valid by itself; it is refused only because /other is not the
                 // address of the sequence. The comparison is canonical, as
                 // scriptStepAtCanonicalAddress shows.
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {scriptAt(QStringLiteral("/other"))}));
             },
             scriptAddress},
        Rule{"scriptStepOwnRuleFirst",
             [](VarnelSettings& s) {
                 // The address is wrong as well, but the script's own rules run before its address
                 // is compared with the sequence's.
                 LocalAction script = scriptAt(QStringLiteral("/other"));
                 script.setName(QString());
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {script}));
             },
             "Enter an action name of up to 128 UTF-8 bytes."},
        Rule{"unapprovedDisabledScriptStep",
             [](VarnelSettings& s) {
                 // Validation looks at form, not at permission to run: a script step that is
                 // neither enabled nor approved is still a valid part of a document.
                 LocalAction script = scriptAt(QStringLiteral("/show"));
                 script.setEnabled(false);
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {script}));
             },
             nullptr},
        Rule{"scriptStepAtCanonicalAddress",
             [](VarnelSettings& s) { addSequence(s, sequenceAt(nfcCafe, {scriptAt(nfdCafe)})); }, nullptr},
        Rule{"standardStepShortcut",
             [](VarnelSettings& s) {
                 // A mapping used as a step keeps the mapping rules and their sentences.
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {shortcutNamed(QStringLiteral(" "))}));
             },
             shortcutSentence},
        Rule{"standardStepAddressForm",
             [](VarnelSettings& s) {
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {mappingAt(QStringLiteral("no"))}));
             },
             mappingAddress},
        Rule{"standardStepCheckedAtDefaultPort",
             [](VarnelSettings& s) {
                 // The document's port, here the highest allowed, has no bearing on whether a
                 // mapping step is valid.
                 s.port = 65535;
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {mappingAt(QStringLiteral("/x"))}));
             },
             nullptr},
        Rule{"stepAddressesNotCheckedAgainstTables",
             [](VarnelSettings& s) {
                 // Both step addresses belong to example mappings, and that is allowed. Only the
                 // sequence's own address has to be free.
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {mappingAt(QStringLiteral("/keynote/next")),
                                                                     guidedAt(QStringLiteral("/spotify/play"))}));
             },
             nullptr},
        Rule{"guidedStepOwnRule",
             [](VarnelSettings& s) {
                 VisualAction action = guidedAt(QStringLiteral("/g"));
                 action.bundleID.clear();
                 addSequence(s, sequenceAt(QStringLiteral("/show"), {action}));
             },
             "Choose an installed application."},
        Rule{"sequenceAtMappingAddress",
             [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/keynote/goto"))); }, sequenceUnique},
        Rule{"sequenceAtScriptAddress",
             [](VarnelSettings& s) {
                 addScript(s, scriptAt(QStringLiteral("/s")));
                 addSequence(s, sequenceAt(QStringLiteral("/s")));
             },
             sequenceUnique},
        Rule{"sequenceAtGuidedAddress",
             [](VarnelSettings& s) {
                 // A guided action reserves its address in canonical form, so the other spelling
                 // is taken too.
                 addGuided(s, guidedAt(nfcCafe));
                 addSequence(s, sequenceAt(nfdCafe));
             },
             sequenceUnique},
        Rule{"twoSequencesOneAddress",
             [](VarnelSettings& s) {
                 addSequence(s, sequenceAt(QStringLiteral("/show")));
                 addSequence(s, sequenceAt(QStringLiteral("/show")));
             },
             sequenceUnique},
        Rule{"twoSequencesOneId",
             [](VarnelSettings& s) {
                 // The copy keeps its id. It needs a new step as well as a new address, or the
                 // shared step id would produce the same sentence and hide what is being tested.
                 SequenceMapping sequence = sequenceAt(QStringLiteral("/show"));
                 addSequence(s, sequence);
                 sequence.address = QStringLiteral("/other");
                 sequence.steps = {waitOf(2)};
                 addSequence(s, sequence);
             },
             sequenceUnique},
        Rule{"twoSequencesShareAStepId",
             [](VarnelSettings& s) {
                 // Step ids must be unique over all sequences, not just within one. The shared
                 // step sits at different positions, so the position plays no part.
                 const SequenceStep::Wait shared = waitOf(3);
                 addSequence(s, sequenceAt(QStringLiteral("/a"), {shared}));
                 addSequence(s, sequenceAt(QStringLiteral("/b"), {waitOf(1), shared}));
             },
             sequenceUnique},
        Rule{"stepIdEqualToAnotherSequenceId",
             [](VarnelSettings& s) {
                 // Step ids and sequence ids are separate sets, so a step may carry the id of
                 // another sequence.
                 SequenceMapping first = sequenceAt(QStringLiteral("/a"));
                 addSequence(s, first);
                 addSequence(s, sequenceAt(QStringLiteral("/b"), {SequenceStep::Wait{first.id, 3}}));
             },
             nullptr},
        Rule{"ownRulesBeforeUniqueness",
             [](VarnelSettings& s) { addSequence(s, sequenceAt(QStringLiteral("/keynote/goto"), {waitOf(0)})); },
             waitSentence}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST(Validation, TablesHoldEveryEntryEnabledOrNotUnderItsCanonicalAddress) {
    VarnelSettings settings;
    Mapping disabled = Mapping(nfdCafe, Action::keynoteNext);
    disabled.setEnabled(false);
    // Replaces the example mappings, so the expected size and address set can be stated exactly.
    settings.mappings = {disabled, Mapping(QStringLiteral("/b"), Action::keynoteStart)};
    const AddressTable<Mapping> table = settings.validatedMappings();
    EXPECT_EQ(table.size(), 2);
    // Looks up the composed spelling although the decomposed one was stored. It asserts rather
    // than expects, because the next lines dereference the pointer.
    ASSERT_NE(table.find(nfcCafe), nullptr);
    EXPECT_EQ(*table.find(nfcCafe), disabled);
    EXPECT_EQ(table.find(nfcCafe)->address, nfdCafe) << "the record keeps the text as stored";
    EXPECT_TRUE(table.contains(nfdCafe));
    // Canonical form does not fold case, so /B does not find /b.
    EXPECT_EQ(table.find(QStringLiteral("/B")), nullptr);
    // The set holds the composed spelling, not the stored one; later validators are given sets of
    // this kind.
    EXPECT_EQ(table.addresses(), (QSet<QString>{nfcCafe, QStringLiteral("/b")}));
}

TEST(Validation, ReservedAddressesCompareCanonically) {
    VarnelSettings settings;
    settings.setLocalActions({scriptAt(nfcCafe)});
    settings.setVisualActions({guidedAt(nfcCafe)});
    settings.setSequences({sequenceAt(nfcCafe)});
    // The reserved address is decomposed and the entries are composed, so a caller may hand in
    // either spelling.
    const QSet<QString> reserved{nfdCafe};
    EXPECT_THROW(settings.validatedLocalActions(reserved), InvalidSettings);
    EXPECT_THROW(settings.validatedVisualActions(reserved), InvalidSettings);
    EXPECT_THROW(settings.validatedSequences(reserved), InvalidSettings);
    // The same three tables pass with nothing reserved, which proves that the refusals above came
    // from the reserved address alone.
    EXPECT_EQ(settings.validatedLocalActions({}).size(), 1);
    EXPECT_EQ(settings.validatedVisualActions({}).size(), 1);
    EXPECT_EQ(settings.validatedSequences({}).size(), 1);
}

TEST(Validation, ScriptTablesKeepApproval) {
    LocalAction script = scriptAt(QStringLiteral("/s"));
    // Approval lives in the script object, so a table that rebuilt its records from the stored
    // fields alone would lose it.
    script.approve();
    VarnelSettings settings;
    settings.setLocalActions({script});
    const auto table = settings.validatedLocalActions({});
    ASSERT_NE(table.find(QStringLiteral("/s")), nullptr);
    EXPECT_TRUE(table.find(QStringLiteral("/s"))->isApproved());
}

TEST(Validation, SequenceValidateAloneUsesTheSameRules) {
    // No document is involved: a sequence can be checked before it is added to one, but address
    // clashes with other entries are then not looked for.
    EXPECT_NO_THROW(sequenceAt(QStringLiteral("/show")).validate());
    try {
        // The fixed slide is not a number, so the sentence of the mapping rule has to come through
        // the step and the sequence unchanged.
        sequenceAt(QStringLiteral("/show"), {slide(QStringLiteral("x"))}).validate();
        FAIL() << "validated";
    } catch (const InvalidSettings& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(slideSentence));
    }
}
