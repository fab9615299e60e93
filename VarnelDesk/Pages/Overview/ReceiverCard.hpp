#pragma once

#include "ViewKit/ProductCard.hpp"

class CopyButton;
class ProductLabel;
class QBoxLayout;
class QLabel;
class SymbolView;
class QPushButton;
class SteadyButton;
class VarnelModel;

// The Overview's first card: the receiver's status with Start/Stop, its error, and the address and port the
// show-control program sends to, each with a copy button, beside (or, when narrow, above) "Connection Guide".
class ReceiverCard final : public ProductCard {
    Q_OBJECT

public:
    explicit ReceiverCard(VarnelModel& model, QWidget* parent = nullptr);

    void refresh();
    bool isWide() const { return m_wide; }

signals:
    void guideRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* compactValue(const QString& label, ProductLabel*& value, CopyButton*& copy);
    void arrange();

    VarnelModel& m_model;
    SymbolView* m_statusIcon;
    ProductLabel* m_status;
    SteadyButton* m_toggle;
    ProductLabel* m_error;
    QWidget* m_values;
    ProductLabel* m_port;
    CopyButton* m_copyPort;
    QPushButton* m_guide;
    QBoxLayout* m_endpoint;
    bool m_wide = true;
};
