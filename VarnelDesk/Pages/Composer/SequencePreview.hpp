#pragma once

#include "VarnelCore/SequenceMapping.hpp"

#include <QList>
#include <QWidget>

class ProductLabel;
class QVBoxLayout;

// The numbered, read-only list of a mapping's steps joined by connectors, under the heading "Sequence Preview".
class SequencePreview final : public QWidget {
    Q_OBJECT

public:
    explicit SequencePreview(QWidget* parent = nullptr);

    void setSteps(const QList<SequenceStep>& steps);
    const QList<SequenceStep>& steps() const { return m_steps; }

private:
    QList<SequenceStep> m_steps;
    QVBoxLayout* m_items;
    ProductLabel* m_empty;
};
