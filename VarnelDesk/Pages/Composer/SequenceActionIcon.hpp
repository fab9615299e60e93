#pragma once

#include "VarnelCore/SequenceMapping.hpp"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

// A step's icon, 26 × 26: the icon of the application the step drives when the workspace knows it, else the symbol of
// the step's kind in the palette's violet.
class SequenceActionIcon final : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 26;

    explicit SequenceActionIcon(const SequenceStep& step, QWidget* parent = nullptr);

    void setStep(const SequenceStep& step);
    // The symbol drawn while no application icon is known.
    const QString& symbol() const { return m_symbol; }
    // Where the application is installed; none while the symbol shows.
    const std::optional<QString>& location() const { return m_location; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void lookUp();

    std::optional<QString> m_key;
    QString m_symbol;
    std::optional<QString> m_location;
    QIcon m_appIcon;
};
