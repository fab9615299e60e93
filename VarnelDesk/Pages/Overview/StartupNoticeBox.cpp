#include "Pages/Overview/StartupNoticeBox.hpp"

#include "Pages/Overview/State/StartupNotice.hpp"
#include "ViewKit/ProductMessageBox.hpp"
#include "ViewKit/ScreenReader.hpp"

#include <QPointer>
#include <QTimer>

QMessageBox* openStartupNotice(const StartupNotice& notice, QWidget* parent) {
    auto* box = new ProductMessageBox(QMessageBox::Warning, notice.text, notice.informativeText, parent);
    box->setObjectName(QStringLiteral("startupNotice"));
    box->setWindowTitle(notice.title);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    // Said for the window it covers, once the events of the message's own showing are out: the message's window is
    // not on the accessibility bus yet.
    QPointer<QWidget> over = parent ? parent : box;
    QTimer::singleShot(
        0, box, [over, said = notice.text + u' ' + notice.informativeText] { ScreenReader::announce(over, said); });
    return box;
}
