#include "Shell/UpdateAlertBoxes.hpp"

#include "ViewKit/ProductMessageBox.hpp"

#include <QPushButton>

UpdateAlertBoxes::UpdateAlertBoxes(std::function<QWidget*()> parentWindow) : m_parentWindow(std::move(parentWindow)) {}

UpdateAlertBoxes::~UpdateAlertBoxes() {
    if (m_box)
        delete m_box.data();
}

QMessageBox* UpdateAlertBoxes::makeBox(const QString& message, const QString& informative) {
    if (m_box) {
        m_box->disconnect();
        m_box->close();
    }
    auto* box = new ProductMessageBox(QMessageBox::Information, message, informative,
                                      m_parentWindow ? m_parentWindow() : nullptr);
    box->setObjectName(QStringLiteral("updateAlert"));
    box->setWindowTitle(QStringLiteral("Quorvel"));
    m_box = box;
    return box;
}

void UpdateAlertBoxes::showNotice(const QString& message, const QString& informative) {
    QMessageBox* box = makeBox(message, informative);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->open();
}

void UpdateAlertBoxes::askToInstall(const QString& message, const QString& informative,
                                    std::function<void(bool install)> answer) {
    QMessageBox* box = makeBox(message, informative);
    QPushButton* install = box->addButton(QStringLiteral("Install Update"), QMessageBox::AcceptRole);
    install->setObjectName(QStringLiteral("installUpdate"));
    QPushButton* later = box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("later"));
    later->setAutoDefault(false);
    box->setDefaultButton(install);
    box->setEscapeButton(later);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, install, answer = std::move(answer)] { answer(box->clickedButton() == install); });
    box->open();
}
