#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

class MainWindowAttachment;
class MainWindowTracker;
class ProductPermissions;
class ProductWindow;
class VarnelModel;
struct StartupNotice;

// The application's commands in the main window's menu bar.
struct ApplicationCommands {
    std::function<void()> about;
    std::function<void()> quit;
    // Opens an application window by its identifier ("about", "changelog").
    std::function<void(const QString&)> openWindow;
};

// The window "Quorvel": the main window's content with the application menu above it. It tells the tracker when it
// is made and when it goes, once each. Return and Enter press the focused button, as Space does (Qt leaves them to a
// dialog's default button, which a main window has not).
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1060, 730};
    // The default size where the work area (less the title bar and borders) has room for it; smaller where it has
    // not (1366 × 768 with a panel).
    static QSize fittedSize(const QRect& available);

    MainWindow(VarnelModel& model, ProductPermissions& permissions, MainWindowTracker* tracker,
               const ApplicationCommands& commands, QWidget* parent = nullptr);
    ~MainWindow() override;

    ProductWindow* content() const { return m_content; }
    const std::shared_ptr<MainWindowAttachment>& attachment() const { return m_attachment; }

    // Tells what of the stored show was not loaded, in a message over this window ("startupNotice").
    void showStartupNotice(const StartupNotice& notice);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProductWindow* m_content;
    std::shared_ptr<MainWindowAttachment> m_attachment;
};
