#pragma once

#include "Pages/Settings/State/SettingsPageState.hpp"

#include "ViewKit/CoalescedRefresh.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class Autostart;
class ProductLabel;
class QAbstractButton;
class QLineEdit;
class QMessageBox;
class QPushButton;
class SteadyButton;
class SegmentedControl;
class SymbolView;
class SwitchToggle;

// The Settings page: the option switches, launch at login, the appearance, the receiver's port, the permissions and
// the product card, with a banner for a save that failed. It shows SettingsPageState and forwards input to it.
class ProductSettings final : public QWidget {
    Q_OBJECT

public:
    // `openWindow` opens an application window by its identifier ("about", "changelog").
    ProductSettings(VarnelModel& model, ProductPermissions& permissions, Autostart& autostart,
                    std::function<void(const QString&)> openWindow, QWidget* parent = nullptr);
    ~ProductSettings() override;

    SettingsPageState& state() { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeGeneralCard();
    QWidget* makeHandoffCard();
    QWidget* makeAppearanceCard();
    QWidget* makeReceiverCard();
    QWidget* makePermissionsCard();
    QWidget* makeProductCard();
    QWidget* makeOptionRow(SettingsPageState::Option option, QWidget* parent);
    // What a refresh brings up to date.
    enum class Change { state = 0x1, appearance = 0x2, keyboard = 0x4 };

    void refresh(CoalescedRefresh<Change>::Changes changes);
    void applyPort();
    void showKeyboard();
    // Whether Turn On may replace the acceptor the user set in LibreOffice.
    void showAcceptorQuestion();

    SettingsPageState m_state;
    std::function<void(const QString&)> m_openWindow;
    CoalescedRefresh<Change> m_refresh{[this](auto changes) { refresh(changes); }};

    struct OptionRow {
        SwitchToggle* toggle;
        ProductLabel* title;
        ProductLabel* reason; // why the switch is unavailable, under it
    };
    std::map<SettingsPageState::Option, OptionRow> m_options;
    SwitchToggle* m_login = nullptr;
    ProductLabel* m_loginTitle = nullptr;
    ProductLabel* m_loginCaption = nullptr;
    ProductLabel* m_loginError = nullptr;
    SegmentedControl* m_appearance = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_applyPort = nullptr;
    ProductLabel* m_portCaption = nullptr;
    QWidget* m_portErrorLine = nullptr;
    ProductLabel* m_portError = nullptr;
    SymbolView* m_accessibilitySymbol = nullptr;
    ProductLabel* m_accessibilityStatus = nullptr;
    SteadyButton* m_accessibilityRequest = nullptr;
    ProductLabel* m_accessibilityCaption = nullptr;
    QWidget* m_keyboardLine = nullptr;
    SymbolView* m_keyboardSymbol = nullptr;
    ProductLabel* m_keyboardStatus = nullptr;
    QPushButton* m_keyboardRequest = nullptr;
    QPushButton* m_refreshPermissions = nullptr;
    ProductLabel* m_keyboardCaption = nullptr;
    struct AutomationRow {
        ProductPermissions::Target target;
        SymbolView* symbol;
        ProductLabel* status;
        QPushButton* request;
    };
    QList<AutomationRow> m_automation;
    ProductLabel* m_timedOutCaption = nullptr;
    QWidget* m_banner = nullptr;
    ProductLabel* m_bannerText = nullptr;
    QPointer<QMessageBox> m_acceptorQuestion;
};
