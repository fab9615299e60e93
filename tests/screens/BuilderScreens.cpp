#include "screens/Screens.hpp"

#include "Pages/Builder/GuidedBuilderView.hpp"
#include "Pages/Builder/MenuBrowser.hpp"
#include "Pages/Builder/RecorderButton.hpp"

#include "support/RunTask.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using Kind = Outcome::Kind;

AutomationApp desktopApp(const QString& name, const QString& id) {
    return AutomationApp{QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/") + id + ".desktop"), name, id,
                         std::nullopt};
}

const AutomationApp keynote = desktopApp(QStringLiteral("LibreOffice Impress"), QStringLiteral("libreoffice-impress"));
const AutomationApp spotify = desktopApp(QStringLiteral("Spotify"), QStringLiteral("com.spotify.client"));
const AutomationApp vlc = desktopApp(QStringLiteral("VLC media player"), QStringLiteral("org.videolan.VLC"));
const AutomationApp inkscape = desktopApp(QStringLiteral("Inkscape"), QStringLiteral("org.inkscape.Inkscape"));

const QList<MenuAutomation::Choice> vlcMenus{{{"Media", "Open File…"}, true, QStringLiteral("Ctrl+O")},
                                             {{"Media", "Quit"}, true, QStringLiteral("Ctrl+Q")},
                                             {{"Video", "Fullscreen"}, true, QStringLiteral("F")},
                                             {{"Video", "Always on Top"}, false, std::nullopt},
                                             {{"Playback", "Play"}, true, std::nullopt}};

GuidedBuilderServices services() {
    GuidedBuilderServices made;
    made.installed = []() -> QCoro::Task<QList<AutomationApp>> { co_return QList{vlc, keynote, inkscape, spotify}; };
    made.resolve = [](const QString&) -> std::optional<AutomationApp> { return std::nullopt; };
    // Desktop applications carry no scripting dictionary, so none has commands to offer.
    made.commands = [](AutomationApp) -> QCoro::Task<QList<ScriptCommand>> { co_return QList<ScriptCommand>{}; };
    made.discoverMenus = [](QString, bool) -> QCoro::Task<MenuAutomation::Discovery> {
        co_return MenuAutomation::Discovery{vlcMenus, false};
    };
    made.shortcutNames = []() -> QCoro::Task<QStringList> { co_return QStringList{}; };
    return made;
}

// A builder on the canvas, opened, with `arrange` applied to its state.
std::unique_ptr<QWidget> builder(ScreenContext& context, std::function<void(GuidedBuilderState&)> arrange) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(22, 22, 22, 22);
    GuidedBuilderView::Options options;
    options.stepAddress = QStringLiteral("/show/step");
    options.suggestStepAddress = [](const QString& base) { return base; };
    options.services = services();
    auto* view = new GuidedBuilderView(context.model(), std::move(options), page.get());
    layout->addWidget(view);
    view->state().open();
    waitUntil([view] { return !view->state().loading(); });
    drainMainThread();
    if (arrange)
        arrange(view->state());
    drainMainThread();
    view->refreshNow();
    return page;
}

ScreenShot shot(const char* name, std::function<void(GuidedBuilderState&)> arrange) {
    return {name, QSize(640, 600), [arrange](ScreenContext& context) { return builder(context, arrange); }};
}

void pick(GuidedBuilderState& state, const AutomationApp& app, const Outcome& choice) {
    state.choose(app);
    drainMainThread();
    state.select(choice, app);
}

std::vector<ScreenShot> builderShots() {
    std::vector<ScreenShot> shots;
    shots.push_back(shot("builder-browser", nullptr));
    shots.push_back(shot("builder-choices", [](GuidedBuilderState& s) { s.choose(keynote); }));
    shots.push_back(shot("builder-keyboard", [](GuidedBuilderState& s) {
        pick(s, vlc, Outcome::of(Kind::keyboard));
        s.recordShortcut(RecordedShortcut{11, 0x100000, QStringLiteral("⌘B")});
    }));
    shots.push_back(shot("builder-menu", [](GuidedBuilderState& s) {
        pick(s, vlc, Outcome::of(Kind::menu));
        s.discoverMenus(vlc, false); // offers nothing without Accessibility: the notice and the feedback show
    }));
    shots.push_back({"builder-menu-items", QSize(640, 640), [](ScreenContext& context) {
                         context.desktop().accessibility().setEnabled(true);
                         return builder(context, [](GuidedBuilderState& s) {
                             pick(s, vlc, Outcome::of(Kind::menu));
                             s.discoverMenus(vlc, false);
                             waitUntil([&s] { return !s.menuLoading(); });
                             s.chooseMenuPath({"Video", "Fullscreen"});
                         });
                     }});
    shots.push_back(shot("builder-file", [](GuidedBuilderState& s) {
        pick(s, GuidedBuilderState::generic(), Outcome::of(Kind::file));
        s.chooseFile(QUrl::fromLocalFile(QStringLiteral("/home/show/Run of Show.pdf")));
    }));
    shots.push_back(shot("builder-web", [](GuidedBuilderState& s) {
        pick(s, GuidedBuilderState::generic(), Outcome::of(Kind::url));
        s.setWebsite(QStringLiteral("example.org/welcome"));
    }));
    shots.push_back(shot("builder-apple-shortcut", [](GuidedBuilderState& s) {
        pick(s, spotify, Outcome::of(Kind::shortcut));
        s.setShortcutName(QStringLiteral("House Lights"));
    }));
    shots.push_back(shot("builder-spotify-track", [](GuidedBuilderState& s) {
        pick(s, spotify, Outcome::builtIn(Action::spotifyTrack));
        s.setFade(2.5);
    }));
    // Typed beyond the slider's range: kept as typed and reported, the slider at its end.
    shots.push_back(shot("builder-spotify-fade-out-of-range", [](GuidedBuilderState& s) {
        pick(s, spotify, Outcome::builtIn(Action::spotifyPlay));
        s.setFade(12);
    }));
    shots.push_back(shot("builder-go-to-slide", [](GuidedBuilderState& s) {
        pick(s, keynote, Outcome::builtIn(Action::keynoteGoto));
        s.setFixedSlide(true);
        s.setSlide(QStringLiteral("4"));
    }));
    shots.push_back(shot("builder-go-to-slide-from-cue", [](GuidedBuilderState& s) {
        pick(s, keynote, Outcome::builtIn(Action::keynoteGoto));
        s.setFixedSlide(false);
    }));
    shots.push_back(shot("builder-presentation", [](GuidedBuilderState& s) {
        pick(s, keynote, Outcome::builtIn(Action::keynotePresentation));
    }));
    shots.push_back({"builder-menu-browser", QSize(420, 300), [](ScreenContext&) -> std::unique_ptr<QWidget> {
                         auto page = std::make_unique<QWidget>();
                         auto* layout = new QVBoxLayout(page.get());
                         auto* browser = new MenuBrowser(page.get());
                         browser->setChoices(vlcMenus);
                         browser->setSelection({"Video", "Fullscreen"});
                         layout->addWidget(browser);
                         // Open the Video menu, as a user would.
                         for (auto* branch : browser->findChildren<QAbstractButton*>(QStringLiteral("menuBranch"))) {
                             if (branch->accessibleName() == QStringLiteral("Video"))
                                 branch->click();
                         }
                         drainMainThread();
                         return page;
                     }});
    // A long item and a long choice take two lines each, the rest cut with "…".
    shots.push_back({"builder-menu-browser-long", QSize(420, 300), [](ScreenContext&) -> std::unique_ptr<QWidget> {
                         const QStringList path{
                             "Video", "Deinterlace the current video with the filter chosen in "
                                      "the preferences and keep it for every file opened later in this session"};
                         auto page = std::make_unique<QWidget>();
                         auto* layout = new QVBoxLayout(page.get());
                         auto* browser = new MenuBrowser(page.get());
                         browser->setChoices(vlcMenus + QList{MenuAutomation::Choice{path, true, std::nullopt}});
                         browser->setSelection(path);
                         layout->addWidget(browser);
                         browser->findChild<QLineEdit*>(QStringLiteral("menuSearch"))->setText(QStringLiteral("video"));
                         drainMainThread();
                         return page;
                     }});
    for (const bool recording : {false, true}) {
        shots.push_back({recording ? "builder-recorder-recording" : "builder-recorder-idle", QSize(320, 60),
                         [recording](ScreenContext&) -> std::unique_ptr<QWidget> {
                             auto page = std::make_unique<QWidget>();
                             auto* layout = new QVBoxLayout(page.get());
                             auto* recorder = new RecorderButton(page.get());
                             recorder->setShortcut(RecordedShortcut{1, 0x120000, QStringLiteral("⇧⌘S")});
                             layout->addWidget(recorder);
                             if (recording) {
                                 page->show();
                                 recorder->startRecording();
                             }
                             return page;
                         }});
    }
    return shots;
}

} // namespace

QUORVEL_SCREENS(Builder, builderShots());
