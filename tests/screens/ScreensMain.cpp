#include "ViewKit/ButtonKeys.hpp"
#include "ViewKit/FocusRing.hpp"
#include "ViewKit/MenuKeys.hpp"
#include "ViewKit/ProductAccessibility.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "support/DrainAtExit.hpp"
#include "support/IdlePermissions.hpp"
#include "support/IsolatedSession.hpp"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

// The same pixels on every machine: offscreen, pixel ratio 1, DejaVu Sans, Fusion, no animation or blinking.
int main(int argc, char** argv) {
    const IsolatedSession session;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    // What the program's windows open reads a checker of the tests' own, never the machine's office or players; its
    // LibreOffice has a connection setting of the user's, so that Turn On asks about it.
    ProductPermissions permissions = idlePermissions(QStringLiteral("socket,host=localhost,port=2002;urp;"));
    const ScopedProductPermissions ownPermissions(permissions);
    ProductStyle::install();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setCursorFlashTime(0);
    ProductSymbol::installThemeFallback();
    ProductAccessibility::install();
    FocusRing::install();
    ButtonKeys::install();
    MenuKeys::install();
    ::testing::InitGoogleTest(&argc, argv);
    return drainAtExit(RUN_ALL_TESTS());
}
