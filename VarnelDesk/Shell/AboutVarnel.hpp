#pragma once

#include <QWidget>

#include <functional>

// The About window's content: the brand, the release line, what Quorvel is for, a link to the controller's store page
// and the way to What's New.
class AboutVarnel final : public QWidget {
    Q_OBJECT

public:
    static inline const QString storeAddress = QStringLiteral("https://apps.apple.com/search?term=SOLOstudio%20PRO");

    // `openWindow` opens an application window by its identifier.
    explicit AboutVarnel(std::function<void(const QString&)> openWindow, QWidget* parent = nullptr);
};
