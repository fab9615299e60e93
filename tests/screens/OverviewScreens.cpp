#include "screens/Screens.hpp"

#include "Pages/Overview/ConnectionGuide.hpp"
#include "Pages/Overview/ProductOverview.hpp"
#include "Pages/Overview/ScriptReviewSheet.hpp"
#include "Platform/Portal/PortalKeyInjector.hpp"
#include "Shell/MainWindow.hpp"

#include <QUrl>
#include <QVBoxLayout>

namespace {

std::unique_ptr<QWidget> overview(ScreenContext& context) {
    auto page = std::make_unique<ProductOverview>(
        context.model(), context.permissions(), [](ProductSection) {}, [](QUuid) {});
    page->refreshNow();
    return page;
}

// The sheets as their own windows, kept by the shot rather than deleted on close.
template <class Sheet> std::unique_ptr<QWidget> adoptSheet(Sheet* sheet) {
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->setWindowModality(Qt::NonModal);
    return std::unique_ptr<QWidget>(sheet);
}

// The review sheet keeps its state in the page; a shot holds both.
class ReviewShot final : public QWidget {
public:
    explicit ReviewShot(VarnelModel& model) {
        LocalAction script;
        script.setName(QStringLiteral("House lights to 40 %"));
        script.setAddress(QStringLiteral("/scripts/house-lights"));
        script.setLanguage(LocalAction::Language::shell);
        script.setSource(QStringLiteral("#!/bin/sh\n# Dim the house lights through the lighting desk's web API.\n"
                                        "curl -s -X POST http://desk.local/api/scene \\\n  -d 'house=40' "
                                        "-d '<b>fade</b>=3'\necho \"house lights at 40 %\"\r# hidden?\n"
                                        "logger -t quorvel\t\"house\u00A0lights set\u2028by the show\" "
                                        "--id=42 --priority user.notice --server log.local\n"));
        m_state.openReview(script);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_sheet = new ScriptReviewSheet(model, m_state, this);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        m_sheet->setWindowFlags(Qt::Widget);
        layout->addWidget(m_sheet);
    }

private:
    OverviewState m_state;
    ScriptReviewSheet* m_sheet;
};

// A show whose guided actions are over the limit, read by a model of the shot's own: the card counts none of them
// and its first attention row says why.
class NotLoadedShot final : public QWidget {
public:
    explicit NotLoadedShot(ScreenContext& context) {
        VarnelSettings settings = realisticSettings();
        QList<VisualAction> pages;
        for (int i = 0; i < 2000; ++i)
            pages.append(VisualAction(QStringLiteral("Page %1").arg(i), QStringLiteral("/page/%1").arg(i), QString(),
                                      VisualAction::Web{QUrl(QStringLiteral("https://example.org/"))}));
        settings.setVisualActions(pages);
        context.desktop().keyValueStore().setValue(VarnelModel::settingsKey, settings.toJsonObject());
        VarnelModel::Collaborators collaborators;
        collaborators.terminate = [] {};
        m_model = std::make_unique<VarnelModel>(context.desktop().keyValueStore(), std::move(collaborators));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new ProductOverview(
            *m_model, context.permissions(), [](ProductSection) {}, [](QUuid) {}, this);
        layout->addWidget(m_page);
        m_page->refreshNow();
    }
    // The page goes before the model it shows.
    ~NotLoadedShot() override { delete m_page; }

private:
    std::unique_ptr<VarnelModel> m_model;
    ProductOverview* m_page;
};

// GNOME on Wayland on a first start: keyboard control not turned on yet and the accessibility bus off, as the
// desktop's keyboard and the bus report them.
std::unique_ptr<QWidget> gnomeOverview(ScreenContext& context) {
    using State = PortalRemoteDesktop::State;
    auto& keys = context.desktop().syntheticKeyboard();
    keys.setMayPostEvents(false);
    keys.setConsent(KeyboardConsent::off);
    keys.setAccess(true, PortalKeyInjector::needsFor(false), PortalKeyInjector::reasonFor(State::off, false).value());
    context.desktop().accessibility().setEnabled(false);
    return context.mainWindow(ProductSection::overview);
}

std::vector<ScreenShot> overviewShots() {
    return {
        {"overview-gnome", QSize(1060, 1000), gnomeOverview},
        {"overview-fresh", QSize(900, 760),
         [](ScreenContext& context) {
             VarnelSettings fresh;
             fresh.mappings.clear();
             context.model().save(fresh);
             context.model().clearCues();
             return overview(context);
         }},
        {"overview-attention", QSize(1000, 1100), [](ScreenContext& context) { return overview(context); }},
        {"overview-not-loaded", QSize(1000, 900),
         [](ScreenContext& context) -> std::unique_ptr<QWidget> { return std::make_unique<NotLoadedShot>(context); }},
        {"overview-narrow", QSize(560, 900), [](ScreenContext& context) { return overview(context); }},
        {"overview-long-attention", QSize(1000, 900),
         [](ScreenContext& context) {
             // Every enabled script waits for approval after a launch; one has an address too long for its row.
             VarnelSettings settings = realisticSettings();
             QList<LocalAction> scripts;
             for (int i = 0; i < VarnelSettings::mappingLimit; ++i) {
                 LocalAction script;
                 script.setName(QStringLiteral("Cue light %1").arg(i + 1));
                 script.setAddress(i == 1 ? QStringLiteral("/scripts/lighting/stage-left/booth/preset/") +
                                                QString(120, QLatin1Char('x'))
                                          : QStringLiteral("/scripts/light/%1").arg(i + 1));
                 script.setLanguage(LocalAction::Language::shell);
                 script.setSource(QStringLiteral("echo %1").arg(i));
                 script.setEnabled(true);
                 scripts.append(script);
             }
             settings.setLocalActions(scripts);
             context.model().save(settings);
             return overview(context);
         }},
        {"connection-guide", QSize(ConnectionGuide::width, 330),
         [](ScreenContext& context) { return adoptSheet(new ConnectionGuide(context.model(), nullptr)); }},
        {"script-review", QSize(560, 440),
         [](ScreenContext& context) -> std::unique_ptr<QWidget> {
             return std::make_unique<ReviewShot>(context.model());
         }},
    };
}

} // namespace

QUORVEL_SCREENS(Overview, overviewShots());
