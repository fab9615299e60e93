#pragma once

#include "ViewKit/State/ProductAppearance.hpp"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

// Applies the user's appearance to the application's own windows, live: each registered window (and the dialogs it
// parents) gets our light or dark palette; System follows the desktop's scheme and changes with it. The tray menu
// is not registered and keeps the desktop's look. Main thread.
class ProductTheme final : public QObject {
    Q_OBJECT

public:
    static ProductTheme& shared();

    ProductAppearance appearance() const { return m_appearance; }
    // Stores the choice in the user defaults and applies it at once; answers why it could not be stored, or
    // nothing. The windows change even when storing fails.
    std::optional<QString> setAppearance(ProductAppearance appearance);
    // Reads the stored choice (at start-up) and applies it.
    void loadStoredAppearance();

    // The window follows the appearance from now on, until it is destroyed.
    void addWindow(QWidget* window);
    // True when the windows are drawn dark.
    bool isDark() const;
    QPalette windowPalette() const;

signals:
    void appearanceChanged(ProductAppearance appearance);
    void schemeChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProductTheme();
    void apply();
    void applyTo(QWidget* window) const;

    ProductAppearance m_appearance = ProductAppearance::system;
    bool m_dark = false;
    QList<QPointer<QWidget>> m_windows;
};
