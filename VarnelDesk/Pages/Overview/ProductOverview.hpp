#pragma once

#include "Pages/Overview/State/OverviewState.hpp"

#include "Runtime/Notice.hpp"
#include "ViewKit/CoalescedRefresh.hpp"
#include "ViewKit/State/ProductSection.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;
class AttentionList;
class AttentionListModel;
class ConnectionGuide;
class CueActivityRowView;
class ProductCard;
class ProductLabel;
class QLabel;
class SymbolView;
class QVBoxLayout;
class ReceiverCard;
class ScriptReviewSheet;
class VarnelModel;

// The Overview page: the receiver and its endpoint, what blocks or waits for approval with the one action that fixes
// each, the readiness counts and permissions, and the five newest cues. It changes the system only through the model
// (the receiver, a script's approval) and reaches other pages through `open` and `showMapping`.
class ProductOverview final : public QWidget {
    Q_OBJECT

public:
    ProductOverview(VarnelModel& model, ProductPermissions& permissions, std::function<void(ProductSection)> open,
                    std::function<void(QUuid)> showMapping, QWidget* parent = nullptr);

    const OverviewState& state() const { return m_state; }
    // Runs a pending refresh now (tests; the event loop does it otherwise).
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a refresh brings up to date.
    enum class Change { receiver = 0x1, settings = 0x2, cues = 0x4, permissions = 0x8, shown = 0x10 };

    void refresh(CoalescedRefresh<Change>::Changes changes);
    void detectMissingTargets();
    OverviewState::Permissions permissionsNow() const;
    void runAttentionAction(int row);
    void showRecent();
    void openGuide();
    void openReview(const LocalAction& script);

    VarnelModel& m_model;
    ProductPermissions& m_permissions;
    std::function<void(ProductSection)> m_open;
    std::function<void(QUuid)> m_showMapping;
    OverviewState m_state;
    std::set<QString> m_detectedTargets;
    bool m_detected = false;
    CoalescedRefresh<Change> m_refresh{this, [this](auto changes) { refresh(changes); }};

    ReceiverCard* m_receiver;
    ProductCard* m_attention;
    AttentionListModel* m_attentionModel;
    AttentionList* m_attentionList;
    QPushButton* m_attentionToggle;
    ProductLabel* m_enabledCount;
    ProductLabel* m_waitingCount;
    ProductLabel* m_blockedCount;
    SymbolView* m_accessibilityIcon;
    SymbolView* m_automationIcon;
    ProductLabel* m_keyboard;
    SymbolView* m_keyboardIcon;
    Notice::Subscription m_keyboardChanges;
    ProductLabel* m_accessibility;
    ProductLabel* m_automation;
    ProductLabel* m_recentEmpty;
    QVBoxLayout* m_recentRows;
    QList<CueActivityRowView*> m_recentSlots;
    QPointer<ConnectionGuide> m_guide;
    QPointer<ScriptReviewSheet> m_review;
};
