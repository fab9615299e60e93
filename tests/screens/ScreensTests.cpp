#include "screens/Screens.hpp"

#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"
#include "Shell/VarnelApp.hpp"
#include "ViewKit/ProductTheme.hpp"

#include "Platform/Permissions/ProductPermissions.hpp"
#include "support/RunTask.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSet>
#include <QTest>

ScreenContext::ScreenContext() : m_app(std::make_unique<VarnelApp>()) {
    // As on this platform: updates come with the package.
    m_desktop.autostart().setEntryLocation(QDir::homePath() + QStringLiteral("/.config/autostart/quorvel.desktop"));
    VarnelModel& model = m_app->model();
    model.save(realisticSettings(), true);
    const QUuid next = model.receiveCue(QStringLiteral("/keynote/next"), QStringLiteral("Impress Next"));
    model.updateCue(next, CueActivity::Status::completed);
    const QUuid web = model.receiveCue(QStringLiteral("/web/welcome"), QStringLiteral("Open the welcome page"));
    model.updateCue(web, CueActivity::Status::failed, QStringLiteral("No browser is set up to open web addresses."));
    model.record(QStringLiteral("Receiver listening on 127.0.0.1:9000"));
    model.record(QStringLiteral("Window lifecycle · launch · requested=1 · before=1 · accepted=true"));
}

ScreenContext::~ScreenContext() = default;

VarnelModel& ScreenContext::model() {
    return m_app->model();
}

ProductPermissions& ScreenContext::permissions() {
    return ProductPermissions::shared();
}

std::unique_ptr<MainWindow> ScreenContext::mainWindow(ProductSection section) {
    auto window = std::make_unique<MainWindow>(model(), permissions(), nullptr, ApplicationCommands{});
    window->content()->setSection(section);
    return window;
}

std::string screenCaseName(const ::testing::TestParamInfo<ScreenCase>& info) {
    std::string name = std::get<0>(info.param).name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name + (std::get<1>(info.param) == ScreenScheme::dark ? "_dark" : "_light");
}

namespace {

QString screensFolder() {
    return QStringLiteral(QUORVEL_SCREENS_DIR);
}

// More than a handful of colours: something was drawn.
bool isBlank(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
            if (colours.size() > 4)
                return false;
        }
    return true;
}

} // namespace

std::unique_ptr<QWidget> showShot(const ScreenShot& shot, ScreenContext& context) {
    {
        // Each shot opens as from the tray: the pointer was used last, so no ring shows until a shot presses a key.
        QWidget elsewhere;
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&elsewhere, &click);
    }
    std::unique_ptr<QWidget> widget = shot.build(context);
    if (!widget)
        return widget;
    widget->resize(shot.size.isEmpty() ? widget->sizeHint() : shot.size);
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get())) << shot.name;
    // Let coalesced refreshes and layouts settle.
    drainMainThread();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    return widget;
}

TEST_P(Screens, Render) {
    const auto& [shot, scheme] = GetParam();
    ScreenContext context;
    ProductTheme::shared().setAppearance(scheme == ScreenScheme::dark ? ProductAppearance::dark
                                                                      : ProductAppearance::light);
    std::unique_ptr<QWidget> widget = showShot(shot, context);
    ASSERT_NE(widget, nullptr);

    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_FALSE(isBlank(image)) << shot.name;

    QDir().mkpath(screensFolder());
    const QString file = screensFolder() + QLatin1Char('/') + QString::fromStdString(shot.name) +
                         (scheme == ScreenScheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    widget.reset();
    ProductTheme::shared().setAppearance(ProductAppearance::system);
}
