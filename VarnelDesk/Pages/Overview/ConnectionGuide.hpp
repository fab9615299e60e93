#pragma once

#include <QDialog>

class ProductLabel;
class CopyButton;
class VarnelModel;

// How to set up a cue in the show-control program with the receiver's address and port. Window-modal; "Done"
// (Return) closes it. The port follows the settings while it is open.
class ConnectionGuide final : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 490;

    explicit ConnectionGuide(VarnelModel& model, QWidget* parent);

private:
    void refresh();

    VarnelModel& m_model;
    ProductLabel* m_port;
    CopyButton* m_copyPort;
};
