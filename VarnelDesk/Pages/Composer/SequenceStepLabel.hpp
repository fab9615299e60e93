#pragma once

#include "Runtime/Notice.hpp"
#include "VarnelCore/SequenceMapping.hpp"

#include <QWidget>

class ProductLabel;

// A step's title in semibold over one caption line of detail: its duration, its approval or its parameters.
class SequenceStepLabel final : public QWidget {
    Q_OBJECT

public:
    explicit SequenceStepLabel(const SequenceStep& step, QWidget* parent = nullptr);

    void setStep(const SequenceStep& step);
    QString title() const;
    QString detail() const;

private:
    void showDetail();

    ProductLabel* m_title;
    ProductLabel* m_detail;
    SequenceStep m_step;
    Notice::Subscription m_layoutChanges;
};
