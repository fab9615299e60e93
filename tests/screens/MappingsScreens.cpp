#include "screens/Screens.hpp"

#include "Engine/MappingRow.hpp"
#include "Pages/Mappings/ProductMappings.hpp"
#include "Pages/Mappings/WorkspacePicker.hpp"
#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"

namespace {

// The main window on the Mappings page, arranged by `arrange` once the page exists.
ScreenShot pageShot(std::string name, std::function<void(ScreenContext&, ProductMappings&)> arrange) {
    return {std::move(name), MainWindow::defaultSize, [arrange](ScreenContext& context) -> std::unique_ptr<QWidget> {
                auto window = context.mainWindow(ProductSection::mappings);
                if (auto* page = window->findChild<ProductMappings*>())
                    arrange(context, *page);
                return window;
            }};
}

std::optional<QUuid> firstRow(ScreenContext& context, MappingRow::Payload kind) {
    for (const auto& row : MappingRow::all(context.model().settings())) {
        if (row.payload().index() == kind.index())
            return row.id();
    }
    return std::nullopt;
}

// A long application name, a long title and the longest kind of address the page must show whole or shortened.
const QString longAddress = QStringLiteral(
    "/venue/main-hall/stage-left/lighting-desk/preset-bank-2/recall-the-second-preset-of-the-evening-and-fade-the-"
    "house-lights-to-forty-percent-before-the-speaker-walks-on-stage-then-hold-for-the-applause-and-bring-the-wash-"
    "up-again-tonight-now-cue-0000042");

void addLongNames(ScreenContext& context) {
    VarnelSettings settings = context.model().settings();
    auto workspace = settings.workspace();
    workspace.include(QStringLiteral("org.example.LightingDesk"),
                      QStringLiteral("A Very Long Application Name for the Lighting Desk"));
    settings.setWorkspace(workspace);
    auto guided = settings.visualActions();
    guided.prepend(VisualAction(
        QStringLiteral("Bring the lighting desk's second preset bank to the front, recall it and fade the house"),
        longAddress, QStringLiteral("org.example.LightingDesk"),
        VisualAction::Menu{{QStringLiteral("Presets"), QStringLiteral("Bank 2"), QStringLiteral("Recall")}}));
    settings.setVisualActions(guided);
    context.model().save(settings, false);
}

// The same page with the long names, at the window's default and its smallest size.
void addLongShots(std::vector<ScreenShot>& shots, const std::string& name,
                  std::function<void(ScreenContext&, ProductMappings&)> arrange) {
    for (const auto& [suffix, size] :
         {std::pair{"", MainWindow::defaultSize}, std::pair{"-minimum", ProductWindow::minimumWindowSize}}) {
        ScreenShot shot = pageShot(
            name + suffix, [arrange](ScreenContext& context, ProductMappings& page) { arrange(context, page); });
        shot.size = size;
        const auto build = shot.build;
        shot.build = [build](ScreenContext& context) {
            addLongNames(context);
            return build(context);
        };
        shots.push_back(std::move(shot));
    }
}

std::vector<ScreenShot> mappingShots() {
    std::vector<ScreenShot> shots;
    shots.push_back(pageShot("mappings-grid", [](ScreenContext&, ProductMappings&) {}));
    shots.push_back(
        pageShot("mappings-list", [](ScreenContext&, ProductMappings& page) { page.state().chooseLayout(false); }));
    shots.push_back(pageShot("mappings-detail", [](ScreenContext& context, ProductMappings& page) {
        page.state().chooseLayout(false);
        page.setSelectedMapping(firstRow(context, Mapping()));
    }));
    shots.push_back(pageShot("mappings-card", [](ScreenContext& context, ProductMappings& page) {
        page.setSelectedMapping(firstRow(context, Mapping()));
    }));
    shots.push_back(pageShot("mappings-sequence", [](ScreenContext& context, ProductMappings& page) {
        page.state().chooseLayout(false);
        page.setSelectedMapping(firstRow(context, SequenceMapping()));
    }));
    shots.push_back(pageShot("mappings-detail-script", [](ScreenContext& context, ProductMappings& page) {
        // A CR, a tab, a no-break space and a line separator: each named where it stands.
        LocalAction script;
        script.setName(QStringLiteral("House Lights Down"));
        script.setAddress(QStringLiteral("/lights/house-down"));
        script.setLanguage(LocalAction::Language::shell);
        script.setSource(QStringLiteral("# fade the house\r echo not a comment to sh\nprintf '%s\\n'\tdown\n"
                                        "dim\u00A0--level 40\u2028now\n"));
        VarnelSettings settings = context.model().settings();
        settings.setLocalActions(settings.localActions() << script);
        context.model().save(settings);
        page.state().chooseLayout(false);
        page.setSelectedMapping(script.id());
    }));
    shots.push_back(pageShot("mappings-detail-at-limit", [](ScreenContext& context, ProductMappings& page) {
        VarnelSettings settings = context.model().settings();
        while (settings.mappings.size() < VarnelSettings::mappingLimit) {
            const auto number = settings.mappings.size();
            Mapping cue(QStringLiteral("/show/cue-%1").arg(number), Action::keynoteNext);
            cue.displayName = QStringLiteral("Cue %1").arg(number);
            settings.mappings.append(cue);
        }
        context.model().save(settings);
        page.state().chooseLayout(false);
        page.setSelectedMapping(settings.mappings.constFirst().id);
    }));
    shots.push_back(pageShot("mappings-list-shared-start", [](ScreenContext& context, ProductMappings& page) {
        // Long addresses alike but for their cue: each row shows the cue, the start they share gives way.
        VarnelSettings settings = context.model().settings();
        for (int number = 12; number < 16; ++number) {
            Mapping cue(QStringLiteral("/show/act-1/scene-with-a-long-name-for-the-lighting-desk/cue-%1-walk-in")
                            .arg(number),
                        Action::keynoteNext);
            cue.displayName = QStringLiteral("Walk-in %1").arg(number);
            settings.mappings.prepend(cue);
        }
        context.model().save(settings);
        page.state().chooseLayout(false);
    }));
    shots.push_back(pageShot("mappings-empty", [](ScreenContext&, ProductMappings& page) {
        page.state().open(MappingScope::application(QStringLiteral("org.example.NoMappings")));
    }));
    shots.push_back(pageShot("mappings-saved-elsewhere", [](ScreenContext& context, ProductMappings& page) {
        // A first mapping made on an application's empty card became a sequence: the card says where it went.
        page.state().open(MappingScope::application(QStringLiteral("org.example.NoMappings")));
        if (const auto sequence = firstRow(context, SequenceMapping()))
            page.showSaved(*sequence);
    }));
    shots.push_back(pageShot("mappings-no-match", [](ScreenContext&, ProductMappings& page) {
        page.state().chooseLayout(false);
        page.state().setQuery(QStringLiteral("zzz"));
    }));
    shots.push_back(pageShot("mappings-installed", [](ScreenContext& context, ProductMappings& page) {
        // A desktop entry named by its Name=, with no Icon= of its own.
        context.desktop().applications().install(QStringLiteral("org.example.Calc"),
                                                 QStringLiteral("/usr/share/applications/org.example.Calc.desktop"),
                                                 QStringLiteral("Calculator"));
        VarnelSettings settings = context.model().settings();
        const VisualAction clear(QStringLiteral("Clear Calculator"), QStringLiteral("/calc/clear"),
                                 QStringLiteral("org.example.Calc"), VisualAction::OpenApp{});
        settings.setVisualActions(settings.visualActions() << clear);
        context.model().save(settings);
        page.state().chooseLayout(false);
        page.setSelectedMapping(clear.id);
    }));
    shots.push_back(pageShot("mappings-preset-feedback", [](ScreenContext& context, ProductMappings& page) {
        // A second press of Add Standard Presets: its outcome stands beside the button.
        const QString impress = QStringLiteral("libreoffice-impress");
        context.desktop().applications().install(
            impress, QStringLiteral("/usr/share/applications/libreoffice-impress.desktop"));
        page.state().open(MappingScope::application(impress));
        page.state().resolveTargets();
        for (int press = 0; press < 2; ++press) {
            if (const auto preset = page.state().currentPreset())
                page.state().installPresets(*preset);
        }
    }));
    addLongShots(shots, "mappings-long-grid", [](ScreenContext&, ProductMappings&) {});
    addLongShots(shots, "mappings-long-detail", [](ScreenContext& context, ProductMappings& page) {
        page.state().chooseLayout(false);
        page.setSelectedMapping(firstRow(context, VisualAction()));
    });
    addLongShots(shots, "mappings-long-card", [](ScreenContext& context, ProductMappings& page) {
        page.setSelectedMapping(firstRow(context, VisualAction()));
    });
    // Impress chosen, its preset previewed; and the same list before a row is chosen, the plain add off.
    for (const bool chosen : {true, false}) {
        shots.push_back({chosen ? "mappings-picker" : "mappings-picker-unchosen", QSize(610, 560),
                         [chosen](ScreenContext& context) -> std::unique_ptr<QWidget> {
                             // Nothing mapped yet, so the preview lists what Impress's preset adds.
                             VarnelSettings settings = context.model().settings();
                             settings.mappings.clear();
                             auto picker = std::make_unique<WorkspacePicker>(
                                 QSet<QString>{}, settings,
                                 [](const AutomationApp&, const std::optional<WorkspacePreset>&) {}, [] {}, nullptr);
                             picker->setAttribute(Qt::WA_DeleteOnClose, false);
                             const AutomationApp keynote{
                                 QUrl::fromLocalFile("/usr/share/applications/libreoffice-impress.desktop"),
                                 QStringLiteral("LibreOffice Impress"),
                                 QStringLiteral("libreoffice-impress"),
                                 {}};
                             picker->state().setApps(
                                 {keynote,
                                  {QUrl::fromLocalFile("/usr/share/applications/org.gnome.Evince.desktop"),
                                   QStringLiteral("Document Viewer"),
                                   QStringLiteral("org.gnome.Evince"),
                                   {}},
                                  {QUrl::fromLocalFile("/usr/share/applications/gimp.desktop"),
                                   QStringLiteral("GNU Image Manipulation Program"),
                                   QStringLiteral("gimp"),
                                   {}}});
                             if (chosen)
                                 picker->state().setSelected(keynote);
                             return picker;
                         }});
    }
    return shots;
}

} // namespace

QUORVEL_SCREENS(Mappings, mappingShots());
