#pragma once

#include <QDialog>

#include <functional>

// The About window: the brand, the release line, what Quorvel is for, a link to the controller's product page, the way
// to What's New and a Close button; Escape closes it too.
class AboutVarnel final : public QDialog {
    Q_OBJECT

public:
    static inline const QString storeAddress = QStringLiteral("https://apps.apple.com/search?term=SOLOstudio%20PRO");

    // `openWindow` opens an application window by its identifier.
    explicit AboutVarnel(std::function<void(const QString&)> openWindow, QWidget* parent = nullptr);
};
