/*
 * Checks both halves of the scripting feature: reading an XML dictionary into commands with typed
 * parameters, and building an AppleScript tell block from one command and the values entered for
 * it. Values are matched to parameters by their index in the dictionary's order, which is also the
 * order they are written in. Both halves report refusal by throwing InvalidSettings, and small
 * helpers turn that into a message to compare. The builder's tests construct their commands by
 * hand, so they do not depend on the reader.
 */
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/ScriptingDictionary.hpp"

#include <gtest/gtest.h>

namespace {

// Supplies the document type, root and suite around the commands under test, so a case can list
// just the elements it is about.
QByteArray dictionary(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE dictionary SYSTEM \"file://localhost/System/Library/DTDs/sdef.dtd\">\n"
           "<dictionary title=\"Test\"><suite name=\"Standard\" code=\"core\">" +
           body + "</suite></dictionary>";
}

// Gives an empty string when the document is accepted, so a comparison with an expected message
// fails in that case too. Other exception types are not caught.
QString readFailure(const QByteArray& document) {
    try {
        ScriptingDictionary::read(document);
    } catch (const InvalidSettings& error) {
        return error.message();
    }
    return {};
}

// Puts the filler in a comment after the root element, so the document stays well formed with its
// one command at any size. The filler takes what head and tail leave, which makes the total
// exactly the requested size; that must be at least the length of the two together.
QByteArray padded(qsizetype size) {
    const QByteArray head = "<dictionary><command name=\"quit\" code=\"aevtquit\"/></dictionary><!--";
    const QByteArray tail = "-->";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

const QString unreadable = QStringLiteral("Could not read this scripting dictionary.");

} // namespace

TEST(ScriptingDictionaryReader, ReadsCommandsAndTheirParametersInDocumentOrder) {
    const auto commands = ScriptingDictionary::read(dictionary(R"(
        <command name="open" code="aevtodoc" description="Open a document.">
            <direct-parameter type="file" description="The file"/>
            <parameter name="using" code="usin" type="text" optional="yes"/>
            <parameter code="anon" type="integer" optional="no"/>
            <parameter name="with properties" code="prdt">
                <type type="record"/>
            </parameter>
            <parameter name="items" code="itms" type="text">
                <type type="text" list="yes"/>
            </parameter>
            <result type="specifier"/>
        </command>
        <command name="quit" code="aevtquit"/>
        <parameter name="stray" code="stry" type="text"/>)"));

    // Fatal, since the lines below index into the list. The stray parameter stands outside a
    // command and must not add an entry.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].id, "aevtodoc");
    EXPECT_EQ(commands[0].name, "open");
    EXPECT_EQ(commands[0].summary, "Open a document.");
    // The last two fields are optional and direct. A parameter without a name is called Parameter.
    // One typed by a child element becomes complex, or list when the child has list="yes", even if
    // the parameter also has a type attribute of its own.
    const QList<ScriptParameter> expected{
        {"Direct argument", "file", false, true}, {"using", "text", true, false},
        {"Parameter", "integer", false, false},   {"with properties", "complex", false, false},
        {"items", "list", false, false},
    };
    EXPECT_EQ(commands[0].parameters, expected);
    EXPECT_EQ(commands[1], (ScriptCommand{"aevtquit", "quit", "", {}}));
}

TEST(ScriptingDictionaryReader, DropsHiddenCommandsAndLaterCommandsWithATakenCode) {
    const auto commands = ScriptingDictionary::read(dictionary(R"(
        <command name="secret" code="abcdefgh" hidden="yes"><parameter name="p" code="pppp" type="text"/></command>
        <command name="first" code="abcdefgh"/>
        <command name="second" code="abcdefgh"/>
        <command name="shown" code="abcdefgi" hidden="Yes"/>
        <command name="nameless"/>
        <command code="codeless"/>)"));
    // The hidden command does not claim its code, so the first visible one with that code is kept
    // and the second is dropped. Only the exact text yes hides: Yes leaves the command visible.
    // Commands lacking a name or a code are dropped.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].name, "first");
    // The hidden command's parameter must disappear with it and not be attached to the command
    // that follows.
    EXPECT_TRUE(commands[0].parameters.isEmpty());
    EXPECT_EQ(commands[1].name, "shown");
}

TEST(ScriptingDictionaryReader, KeepsTheFirst500Commands) {
    QByteArray body;
    // Codes are the index padded to eight digits, from 00000000 to 00000500, so none repeats and
    // the count limit alone can drop a command.
    for (int index = 0; index < 501; ++index)
        body += QStringLiteral("<command name=\"c\" code=\"%1\"><parameter name=\"p\" type=\"text\"/></command>")
                    .arg(index, 8, 10, QLatin1Char('0'))
                    .toUtf8();
    const auto commands = ScriptingDictionary::read(dictionary(body));
    ASSERT_EQ(commands.size(), 500);
    EXPECT_EQ(commands.back().id, "00000499");
    // Still one parameter: the one belonging to the dropped 501st command must not end up on the
    // last command kept.
    EXPECT_EQ(commands.back().parameters.size(), 1);
}

TEST(ScriptingDictionaryReader, RefusesDocumentsOverTheLimitBeforeParsing) {
    // The limit is inclusive. One byte more gives the size message below, not the general
    // unreadable one, which tells the two refusals apart.
    EXPECT_EQ(ScriptingDictionary::read(padded(ScriptingDictionary::byteLimit)).size(), 1);
    EXPECT_EQ(readFailure(padded(ScriptingDictionary::byteLimit + 1)),
              QStringLiteral("This scripting dictionary exceeds 4 MB."));
}

TEST(ScriptingDictionaryReader, RefusesWhatIsNotAWellFormedDictionary) {
    EXPECT_EQ(readFailure(""), unreadable);
    EXPECT_EQ(readFailure("<suite><command name=\"quit\" code=\"aevtquit\"/></suite>"), unreadable);
    EXPECT_EQ(readFailure("<dictionary><command name=\"quit\" code=\"aevtquit\"></dictionary>"), unreadable);
    // A document may have just one root, so content after a complete dictionary makes the whole
    // unreadable rather than being ignored.
    EXPECT_EQ(readFailure("<dictionary/><dictionary/>"), unreadable);
    // Names compare as written: a prefixed root is another element.
    EXPECT_EQ(readFailure("<s:dictionary xmlns:s=\"urn:x\"/>"), unreadable);
}

TEST(ScriptingDictionaryReader, LeavesIncludesAndEntitiesUnfollowed) {
    const auto commands = ScriptingDictionary::read(
        "<!DOCTYPE dictionary [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
        "<dictionary xmlns:xi=\"http://www.w3.org/2003/XInclude\">"
        "<xi:include href=\"file:///System/Library/ScriptingDefinitions/CocoaStandard.sdef\"/>"
        "<command name=\"quit\" code=\"aevtquit\">&ext;</command></dictionary>");
    // The include adds no commands, and the external entity neither stops the reading nor brings
    // in any text.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].summary, "");

    // Entity expansion is bounded, so a document cannot blow itself up in memory.
    QByteArray laughs = "<!DOCTYPE dictionary [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Each entity from b to k repeats the one before it four times. That is ten steps, so k stands
    // for 4^10 = 1048576 copies of a, while the document itself stays tiny and passes the size
    // limit.
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name, ++previous)
        laughs += QByteArray("<!ENTITY ") + name + " \"" + QByteArray("&") + previous + ";" + "&" + previous + ";" +
                  "&" + previous + ";" + "&" + previous + ";" + "\">";
    laughs += "]><dictionary><command name=\"quit\" code=\"aevtquit\" description=\"&k;\"/></dictionary>";
    EXPECT_EQ(readFailure(laughs), unreadable);
}

// The builder.

namespace {

// Makes a command with one required parameter. Its name, to, appears in the generated line and in
// the failure texts below, so these must change together.
ScriptCommand commandWith(const QString& type, bool direct = false) {
    return {"abcdefgh", "set thing", "", {{direct ? "Direct argument" : "to", type, false, direct}}};
}

// Values are keyed by parameter index. The generated script is discarded, and an empty result
// means that generation succeeded.
QString generateFailure(const ScriptCommand& command, const QString& bundleID, const QMap<qsizetype, QString>& values) {
    try {
        command.generate(bundleID, values);
    } catch (const InvalidSettings& error) {
        return error.message();
    }
    return {};
}

struct ValueCase {
    const char* label;
    const char* type;
    QString value;
    // An accepted value is never empty here: even empty text is written as two quote characters,
    // so emptiness can safely mark a refusal.
    QString rendered; // empty: refused with `failure`
    QString failure;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// ValueCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.label;
}

class ScriptValueRendering : public ::testing::TestWithParam<ValueCase> {};

const QString textFailure = QStringLiteral("Enter a single line of text for to.");
const QString integerFailure = QStringLiteral("Enter an integer for to.");
const QString realFailure = QStringLiteral("Enter a finite number for to.");
const QString booleanFailure = QStringLiteral("Choose true or false for to.");

} // namespace

TEST_P(ScriptValueRendering, WritesOnlyWhatTheTypeAllows) {
    const auto& c = GetParam();
    const ScriptCommand command = commandWith(c.type);
    if (c.rendered.isEmpty()) {
        EXPECT_EQ(generateFailure(command, "com.example.app", {{0, c.value}}), c.failure);
    } else {
        EXPECT_EQ(command.generate("com.example.app", {{0, c.value}}),
                  "tell application id \"com.example.app\"\n    set thing to " + c.rendered + "\nend tell");
    }
}

// Text is limited by UTF-8 size: 1024 letters of two bytes make 2048 and pass, and one more byte
// fails. Backslashes are doubled before quotes are escaped, or those added for the quotes would be
// doubled as well. Integers must fit 32 signed bits and are rewritten, so +007 gives 7. Reals are
// written in their shortest form with a fraction or an exponent: 2 gives 2.0, and hexadecimal
// 0x1p3, that is 1 × 2^3, gives 8.0.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptValueRendering,
    ::testing::Values(
        ValueCase{"plain text", "text", "a.txt", "\"a.txt\"", {}}, ValueCase{"empty text", "text", "", "\"\"", {}},
        ValueCase{"quote escaped", "text", "say \"hi\"", "\"say \\\"hi\\\"\"", {}},
        ValueCase{"backslash doubled first", "text", "a\\\"b", "\"a\\\\\\\"b\"", {}},
        ValueCase{"unicode kept", "text", QStringLiteral("Café – “x”"), QStringLiteral("\"Café – “x”\""), {}},
        ValueCase{"2048 bytes", "text", QString(1024, QChar(0xE9)), '"' + QString(1024, QChar(0xE9)) + '"', {}},
        ValueCase{"2049 bytes", "text", QString(1024, QChar(0xE9)) + 'x', {}, textFailure},
        ValueCase{"line feed", "text", "a\nend tell", {}, textFailure},
        ValueCase{"carriage return", "text", "a\rb", {}, textFailure},
        ValueCase{"tab", "text", "a\tb", {}, textFailure},
        ValueCase{"next line", "text", QStringLiteral("a\u0085b"), {}, textFailure},
        ValueCase{"zero-width joiner", "text", QStringLiteral("a\u200Db"), {}, textFailure},
        ValueCase{"right-to-left mark", "text", QStringLiteral("a\u200Fb"), {}, textFailure},
        ValueCase{"tag character", "text", QString::fromUcs4(U"a\U000E0041", 2), {}, textFailure},
        ValueCase{"integer", "integer", "42", "42", {}},
        ValueCase{"plus and zeros dropped", "integer", "+007", "7", {}},
        ValueCase{"negative zero", "integer", "-0", "0", {}},
        ValueCase{"largest", "integer", "2147483647", "2147483647", {}},
        ValueCase{"smallest", "integer", "-2147483648", "-2147483648", {}},
        ValueCase{"too large", "integer", "2147483648", {}, integerFailure},
        ValueCase{"too small", "integer", "-2147483649", {}, integerFailure},
        ValueCase{"long digit run", "integer", "99999999999999999999999", {}, integerFailure},
        ValueCase{"leading blank", "integer", " 5", {}, integerFailure},
        ValueCase{"fraction", "integer", "5.0", {}, integerFailure},
        ValueCase{"empty integer", "integer", "", {}, integerFailure},
        ValueCase{"sign only", "integer", "-", {}, integerFailure},
        ValueCase{"two signs", "integer", "+-1", {}, integerFailure},
        ValueCase{"other digits", "integer", QStringLiteral("\u0661\u0662"), {}, integerFailure},
        ValueCase{"whole real", "real", "2", "2.0", {}}, ValueCase{"exponent", "real", "1e3", "1000.0", {}},
        ValueCase{"small", "real", "0.00001", "1e-05", {}}, ValueCase{"large", "real", "1e20", "1e+20", {}},
        ValueCase{"fraction kept", "real", "-1.25", "-1.25", {}},
        ValueCase{"shortest form", "real", "0.1000000000000000055511151231257827", "0.1", {}},
        ValueCase{"hexadecimal", "real", "0x1p3", "8.0", {}},
        ValueCase{"leading blank real", "real", " 1", {}, realFailure},
        ValueCase{"leading tab", "real", "\t1", {}, realFailure},
        ValueCase{"trailing blank", "real", "1 ", {}, realFailure}, ValueCase{"comma", "real", "1,5", {}, realFailure},
        ValueCase{"empty real", "real", "", {}, realFailure}, ValueCase{"not a number", "real", "nan", {}, realFailure},
        ValueCase{"infinity", "real", "inf", {}, realFailure}, ValueCase{"overflow", "real", "1e999", {}, realFailure},
        ValueCase{"embedded nul",
                  "real",
                  QString::fromLatin1("1\0"
                                      "5",
                                      3),
                  {},
                  realFailure},
        ValueCase{"true", "boolean", "true", "true", {}}, ValueCase{"false", "boolean", "false", "false", {}},
        ValueCase{"capitalised", "boolean", "True", {}, booleanFailure},
        ValueCase{"yes", "boolean", "yes", {}, booleanFailure}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so blanks become
        // underscores and hyphens go: zero-width joiner gives zerowidth_joiner. Labels must still
        // differ after this change.
        QString name = QString::fromLatin1(info.param.label);
        name.replace(u' ', u'_').remove(u'-');
        return name.toStdString();
    });

TEST(ScriptCommandBuilder, WritesOneCommandInDictionaryOrder) {
    const ScriptCommand open{
        "aevtodoc", "open", "", {{"Direct argument", "text", false, true}, {"using", "text", true, false}}};
    EXPECT_EQ(open.generate("com.example.app", {{0, "a.txt"}}),
              "tell application id \"com.example.app\"\n    open \"a.txt\"\nend tell");
    // Index 1 fills the optional parameter, which the call above left out altogether. Index 7
    // matches no parameter and is ignored.
    EXPECT_EQ(open.generate("com.example.app", {{0, "a.txt"}, {1, "x"}, {7, "ignored"}}),
              "tell application id \"com.example.app\"\n    open \"a.txt\" using \"x\"\nend tell");

    // The direct argument is written without its name and keeps its place in the list, so here it
    // comes after the named parameter and not straight after the command.
    const ScriptCommand late{
        "abcdefgh", "make", "", {{"with count", "integer", true, false}, {"Direct argument", "boolean", false, true}}};
    EXPECT_EQ(late.generate("a", {{0, "3"}, {1, "true"}}),
              "tell application id \"a\"\n    make with count 3 true\nend tell");
}

TEST(ScriptCommandBuilder, AsksForMissingRequiredValues) {
    const ScriptCommand command{
        "abcdefgh", "print", "", {{"Direct argument", "text", false, true}, {"copies", "integer", false, false}}};
    // Parameters are checked in order and the message names the first required one without a
    // value. Index 1 is given here, so it is index 0 that is asked for.
    EXPECT_EQ(generateFailure(command, "com.example.app", {{1, "2"}}), "Enter Direct argument.");
    EXPECT_EQ(generateFailure(command, "com.example.app", {{0, "x"}}), "Enter copies.");
}

TEST(ScriptCommandBuilder, RefusesUnsafeApplicationIdentifiers) {
    const ScriptCommand quit{"aevtquit", "quit", "", {}};
    const QString refused = QStringLiteral("This application identifier is unsupported.");
    for (const QString bundleID : {"", "com.example app", "com.example\"", "com.exämple", "com/example"})
        EXPECT_EQ(generateFailure(quit, bundleID, {}), refused) << bundleID.toStdString();
    // Letters of either case, digits, dots and hyphens are accepted. The refused ones above are
    // empty or contain a blank, a quote, a non-ASCII letter or a slash.
    EXPECT_EQ(quit.generate("com.Example-2.app", {}), "tell application id \"com.Example-2.app\"\n    quit\nend tell");
}

TEST(ScriptCommandBuilder, ReportsWhyACommandNeedsTheAdvancedEditor) {
    const QString complex = QStringLiteral("This command has complex terminology.");
    EXPECT_EQ(ScriptCommand({"abcdefgh", "go2", "", {}}).unsupportedReason(), complex);
    EXPECT_EQ(ScriptCommand({"abcdefgh", "go-to", "", {}}).unsupportedReason(), complex);
    EXPECT_EQ(ScriptCommand({"abcdefgh", "", "", {}}).unsupportedReason(), complex);
    EXPECT_EQ(ScriptCommand({"abcdefgh", QString(81, 'a'), "", {}}).unsupportedReason(), complex);
    // Eighty letters is the longest command name the builder takes; 81 above is refused, as are an
    // empty name, digits and hyphens.
    EXPECT_EQ(ScriptCommand({"abcdefgh", QString(80, 'a'), "", {}}).unsupportedReason(), std::nullopt);
    EXPECT_EQ(ScriptCommand({"abcdefg", "go", "", {}}).unsupportedReason(), complex);
    // The code must have eight bytes in UTF-8, not eight characters: six ASCII letters and an é of
    // two bytes make 8, while the seven plain letters above fall one short.
    EXPECT_EQ(ScriptCommand({QStringLiteral("abcdefé"), "go", "", {}}).unsupportedReason(), std::nullopt);

    EXPECT_EQ(ScriptCommand({"abcdefgh", "go", "", {{"to-x", "text", false, false}}}).unsupportedReason(),
              "Complex parameter name.");
    EXPECT_EQ(ScriptCommand({"abcdefgh", "go", "", {{"Direct argument", "text", false, true}}}).unsupportedReason(),
              std::nullopt);
    // Name is checked before type; parameters in order.
    EXPECT_EQ(ScriptCommand({"abcdefgh", "go", "", {{"to", "file", false, false}, {"x1", "text", false, false}}})
                  .unsupportedReason(),
              "Requires a file value. Use Advanced to write this command.");
    // Being optional does not help: a type the builder cannot write rules out the whole command
    // even if that parameter could be left empty.
    EXPECT_EQ(ScriptCommand({"abcdefgh", "go", "", {{"to", "list", true, false}}}).unsupportedReason(),
              "Requires a list value. Use Advanced to write this command.");

    // The reason comes before any check of the identifier or the values.
    EXPECT_EQ(generateFailure({"abcdefgh", "go", "", {{"to", "complex", false, false}}}, "", {}),
              "Requires a complex value. Use Advanced to write this command.");
}
