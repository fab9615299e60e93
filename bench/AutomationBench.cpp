// Scripting-dictionary parsing at the size limit, and reading a large menu bar through the Accessibility layer.

#include "BenchSupport.hpp"

#include "Executors/MenuReader.hpp"
#include "Platform/Platform.hpp"
#include "VarnelCore/ScriptingDictionary.hpp"

#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// A dictionary of just under 4 MB: many suites of commands with parameters and long descriptions, the way large
// applications ship them.
QByteArray largeDictionary() {
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE dictionary SYSTEM \"file://localhost/System/Library/DTDs/sdef.dtd\">\n"
                          "<dictionary title=\"Large\" xmlns:xi=\"http://www.w3.org/2003/XInclude\">\n";
    // The same 160 bytes fill the description of each suite, command and direct parameter, so a
    // command carries at least 320 bytes of plain text beside its markup.
    const QByteArray description(160, 'd');
    const QByteArray suiteEnd = "</suite>\n";
    const QByteArray end = "</dictionary>\n";
    // No end condition: the size check at the bottom is the way out, and it comes before the
    // append.
    for (int command = 0;; ++command) {
        QByteArray chunk;
        // A new suite opens at commands 0, 40, 80 and so on. The closing tag of the previous suite
        // travels in the same chunk as the new opening, so a chunk that is dropped for size leaves
        // the earlier suite open and a single closing tag after the loop still balances the
        // document.
        if (command % 40 == 0)
            chunk += (command > 0 ? suiteEnd : QByteArray()) + "<suite name=\"Suite\" code=\"suit\" description=\"" +
                     description + "\">\n";
        // Zero-padded to eight digits, command 41 gets the code "00000041": the codes differ from
        // one another while their length stays the same.
        chunk += QStringLiteral("<command name=\"do thing\" code=\"%1\" description=\"")
                     .arg(command, 8, 10, QLatin1Char('0'))
                     .toUtf8() +
                 description + "\">\n";
        chunk += "<direct-parameter type=\"text\" description=\"" + description + "\"/>\n";
        chunk += "<parameter name=\"with value\" code=\"wval\" type=\"integer\" optional=\"yes\"/>\n";
        chunk += "<parameter name=\"items\" code=\"itms\"><type type=\"text\" list=\"yes\"/></parameter>\n";
        chunk += "<result type=\"specifier\"/></command>\n";
        // Room for both closing tags is counted in advance, so the finished document is at most
        // byteLimit. A chunk goes in whole or not at all, which keeps the XML well formed.
        if (document.size() + chunk.size() + suiteEnd.size() + end.size() > ScriptingDictionary::byteLimit)
            break;
        document += chunk;
    }
    document += suiteEnd;
    return document + "</dictionary>\n";
}

void BM_ReadDictionaryAtTheLimit(benchmark::State& state) {
    // Built once outside the timed loop, so generating the text does not count as reading time.
    const QByteArray document = largeDictionary();
    qsizetype commands = 0;
    for (auto _ : state) {
        const auto read = ScriptingDictionary::read(document);
        commands = read.size();
        benchmark::DoNotOptimize(read.constData());
    }
    // The library divides this total by the elapsed time to report a rate, which can be set beside
    // that of the tokenizer alone.
    state.SetBytesProcessed(state.iterations() * document.size());
    state.counters["document_MB"] = document.size() / 1048576.0;
    state.counters["commands_kept"] = double(commands);
}
BENCHMARK(BM_ReadDictionaryAtTheLimit)->Unit(benchmark::kMillisecond);

// The baseline: the same document through the XML parser alone, with no reader behind it.
void BM_TokenizeDictionaryOnly(benchmark::State& state) {
    const QByteArray document = largeDictionary();
    for (auto _ : state) {
        // A reader is used up by one pass, so each iteration needs a new one. The byte array it
        // reads is shared, not rebuilt.
        QXmlStreamReader xml(document);
        xml.setNamespaceProcessing(false);
        int elements = 0;
        // atEnd() also turns true after a parse error, so a malformed document would end the loop
        // early with a lower count instead of hanging.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++elements;
        }
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_TokenizeDictionaryOnly)->Unit(benchmark::kMillisecond);

// An in-memory element tree standing in for another application's menus.
class Element final : public AccessibilityElement {
public:
    Element(AccessibilityRole role, QString title, bool pressable) : role(role), title(std::move(title)) {
        if (pressable)
            actions = {AccessibilityAction::press};
    }
    // Returns the child, not the parent, so calls can be chained downwards. Elements hold no link
    // to their parent, so the shared pointers form no cycle.
    std::shared_ptr<Element> add(AccessibilityRole childRole, QString childTitle, bool pressable) {
        auto child = std::make_shared<Element>(childRole, std::move(childTitle), pressable);
        children.push_back(child);
        return child;
    }

    AccessibilityRole role;
    QString title;
    std::vector<AccessibilityAction> actions;
    // Held as the interface's own reference type, so attribute() can hand the list over as it
    // stands.
    std::vector<AccessibilityElementRef> children;
};

// Answers from memory and counts the requests for attributes and actions, so a reading's cost is
// that of the reader plus a known number of calls. The remaining methods return fixed answers and
// are not counted.
class TreeAccessibility final : public Accessibility {
public:
    explicit TreeAccessibility(std::shared_ptr<Element> menuBar) : m_menuBar(std::move(menuBar)) {}

    bool isEnabled() override { return true; }
    bool requestEnable() override { return true; }
    AccessibilityElementRef applicationElement(pid_t) override { return m_application; }
    void setMessagingTimeout(std::chrono::milliseconds) override {}
    AccessibilityValue attribute(const AccessibilityElementRef& ref, AccessibilityAttribute name) override {
        ++requests;
        // The application element is recognised by identity. It gives out the menu bar as an
        // attribute and answers nothing else, not even its role.
        if (ref == m_application)
            return name == AccessibilityAttribute::menuBar ? AccessibilityValue(AccessibilityElementRef(m_menuBar))
                                                           : AccessibilityValue();
        // The cast is unchecked: a reference passed in here must be non-null and come from this
        // tree.
        const auto& element = static_cast<const Element&>(*ref);
        switch (name) {
        case AccessibilityAttribute::children:
            return element.children;
        case AccessibilityAttribute::role:
            return element.role;
        case AccessibilityAttribute::title:
            return element.title;
        // Separators get the same enabled state and shortcut as real items. What sets them apart
        // is the empty title and the lack of a press action.
        case AccessibilityAttribute::enabled:
            return true;
        case AccessibilityAttribute::shortcutKey:
            return QStringLiteral("k");
        case AccessibilityAttribute::shortcutModifiers:
            return qint64(1);
        default:
            return {};
        }
    }
    std::optional<pid_t> processIdentifier(const AccessibilityElementRef&) override { return 1; }
    std::optional<std::vector<AccessibilityAction>> actions(const AccessibilityElementRef& ref) override {
        ++requests;
        return static_cast<const Element&>(*ref).actions;
    }
    bool performAction(const AccessibilityElementRef&, AccessibilityAction) override { return true; }

    // Atomic, so the count holds whichever thread the reader calls from.
    std::atomic<long> requests{0};

private:
    AccessibilityElementRef m_application = std::make_shared<Element>(AccessibilityRole::application, QString(), false);
    std::shared_ptr<Element> m_menuBar;
};

// Twelve menus of items, separators and submenus: more than the 250 items a reading keeps.
std::shared_ptr<Element> largeMenuBar() {
    auto bar = std::make_shared<Element>(AccessibilityRole::menuBar, QString(), false);
    for (int menuIndex = 0; menuIndex < 12; ++menuIndex) {
        // A title on the bar is a menu item with a menu beneath it. The second add() returns that
        // inner menu, which is where the items below go.
        auto menu = bar->add(AccessibilityRole::menuItem, QStringLiteral("Menu %1").arg(menuIndex), false)
                        ->add(AccessibilityRole::menu, QString(), false);
        for (int index = 0; index < 16; ++index) {
            menu->add(AccessibilityRole::menuItem, QStringLiteral("Item %1").arg(index), true);
            // A separator follows items 3, 7, 11 and 15, so four per menu.
            if (index % 4 == 3)
                menu->add(AccessibilityRole::menuItem, QString(), false);
        }
        // With the submenu's 8 items a menu has 16 + 8 = 24 leaf items, and 12 menus have 288. The
        // "More" entries come on top of that.
        auto submenu = menu->add(AccessibilityRole::menuItem, QStringLiteral("More"), true)
                           ->add(AccessibilityRole::menu, QString(), false);
        for (int index = 0; index < 8; ++index)
            submenu->add(AccessibilityRole::menuItem, QStringLiteral("Sub %1").arg(index), true);
    }
    return bar;
}

void BM_ReadLargeMenuBar(benchmark::State& state) {
    // Declared before the scope that installs it, so it is destroyed after that scope has ended.
    TreeAccessibility accessibility(largeMenuBar());
    Platform services = Platform::host();
    services.setAccessibility(accessibility);
    ScopedPlatform scope(services);
    // Outlives the loop so the counters can describe the last reading.
    MenuAutomation::Discovery discovery;
    for (auto _ : state) {
        discovery = MenuAutomation::readNow(1);
        benchmark::DoNotOptimize(discovery.choices.constData());
    }
    state.counters["choices"] = double(discovery.choices.size());
    state.counters["incomplete"] = discovery.incomplete ? 1 : 0;
    // The count runs over all iterations of this call and starts at zero with the new tree, so the
    // division gives the requests of one reading.
    state.counters["requests_per_reading"] = double(accessibility.requests) / double(state.iterations());
}
BENCHMARK(BM_ReadLargeMenuBar)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
