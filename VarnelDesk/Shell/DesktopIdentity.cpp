#include "Shell/DesktopIdentity.hpp"

#include "Platform/ApplicationIdentity.hpp"
#include "ViewKit/ProductBrand.hpp"

#include <QApplication>

void applyDesktopIdentity() {
    QApplication::setApplicationName(ApplicationIdentity::applicationName);
    QApplication::setApplicationDisplayName(ApplicationIdentity::applicationName);
    QApplication::setDesktopFileName(ApplicationIdentity::desktopId);
    QApplication::setWindowIcon(ProductBrand::applicationIcon());
}
