#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>

class VarnelModel;

// The tray menu: the receiver's state, starting and stopping it, opening the main window and quitting. Its texts and
// enabled states are read from the model whenever it is about to show (and when the receiver changes while it is open).
// It needs no tray to exist.
class QuickControls final : public QMenu {
    Q_OBJECT

public:
    struct Commands {
        std::function<void()> openQuorvel;
        std::function<void()> quit;
    };

    QuickControls(VarnelModel& model, Commands commands, QWidget* parent = nullptr);

    // Reads the model into the items.
    void refresh();

private:
    QPointer<VarnelModel> m_model;
    QAction* m_status;
    QAction* m_toggle;
};
