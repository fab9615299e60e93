#include "Shell/QuickControls.hpp"

#include "Shell/State/QuickControlsState.hpp"

#include "Engine/VarnelModel.hpp"

QuickControls::QuickControls(VarnelModel& model, Commands commands, QWidget* parent) : QMenu(parent), m_model(&model) {
    setObjectName(QStringLiteral("quickControls"));
    m_status = addAction(QString());
    m_status->setObjectName(QStringLiteral("receiverStatus"));
    m_status->setEnabled(false);
    addSeparator();
    m_toggle = addAction(QString());
    m_toggle->setObjectName(QStringLiteral("toggleReceiver"));
    QAction* open = addAction(QStringLiteral("Open Quorvel…"));
    open->setObjectName(QStringLiteral("openQuorvel"));
    addSeparator();
    QAction* quit = addAction(QStringLiteral("Quit Quorvel"));
    quit->setObjectName(QStringLiteral("quitQuorvel"));
    // Ctrl+Q works in the windows; the tray's menu does not take it, so it does not show it.
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutVisibleInContextMenu(false);

    connect(m_toggle, &QAction::triggered, this, [this] {
        if (m_model)
            QuickControlsState::toggleReceiver(*m_model);
    });
    if (commands.openQuorvel)
        connect(open, &QAction::triggered, this, commands.openQuorvel);
    if (commands.quit)
        connect(quit, &QAction::triggered, this, commands.quit);

    connect(this, &QMenu::aboutToShow, this, &QuickControls::refresh);
    connect(&model, &VarnelModel::listenerChanged, this, &QuickControls::refresh);
    connect(&model, &VarnelModel::receiverErrorChanged, this, &QuickControls::refresh);
    refresh();
}

void QuickControls::refresh() {
    if (!m_model)
        return;
    m_status->setText(QuickControlsState::receiverLine(*m_model));
    m_toggle->setText(QuickControlsState::toggleTitle(*m_model));
    m_toggle->setEnabled(QuickControlsState::isToggleEnabled(*m_model));
}
