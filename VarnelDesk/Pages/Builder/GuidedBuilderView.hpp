#pragma once

#include "Pages/Builder/State/GuidedBuilderState.hpp"

#include "ViewKit/CoalescedRefresh.hpp"

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

class AppIcon;
class ActivityRowView;
class BuilderParameterPage;
class ProductCard;
class ProductLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RovingFocus;

// The guided builder of one step, for the step composer to embed: the application browser first, then the
// selected application's action page with its choices, parameters, name, validation, Test and Save. A saved step
// comes out as stepFinished(); the builder never writes the settings and never closes itself. It keeps one
// state object and follows it with one refresh per event-loop turn.
class GuidedBuilderView : public QWidget {
    Q_OBJECT

public:
    struct Options {
        std::optional<MappingRow> initial = {};
        std::optional<QString> preferredBundleID = {};
        QString stepAddress;
        std::function<QString(const QString&)> suggestStepAddress = {};
        GuidedBuilderServices services = {};
    };

    GuidedBuilderView(VarnelModel& model, Options options, QWidget* parent = nullptr);
    ~GuidedBuilderView() override;

    GuidedBuilderState& state() { return *m_state; }
    // Runs the pending refresh now (tests and screenshots).
    void refreshNow();

    // A button for the start of the bottom row (the host's Custom Script…).
    void addLeadingButton(QAbstractButton* button);

signals:
    void stepFinished(const MappingRow& row);
    // "Review in Advanced": the host opens the generated script in its script editor.
    void reviewScriptRequested(const LocalAction& action);
    // Escape outside any field or sheet: the host may close the step sheet.
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void focusWhereTheUserGoesOn();
    void buildButtonRow(QVBoxLayout* layout);
    void buildBrowser();
    void buildActionPage();
    void refreshBrowser();
    void refreshActionPage();
    void refreshPicker(const AutomationApp& app);
    void addChoice(QMenu* menu, const QString& label, const Outcome& choice, const AutomationApp& app);
    void markCurrentChoice();
    void refreshFeedback();
    void showApprovalSheet();
    void showMenuQuestion();
    void orderActionPage();

    std::unique_ptr<GuidedBuilderState> m_state;
    CoalescedRefresh<> m_refresh{[this](auto) { refresh(); }};

    QStackedWidget* m_pages = nullptr;
    // The browser.
    QWidget* m_browser = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_finding = nullptr;
    QVBoxLayout* m_appRows = nullptr;
    RovingFocus* m_appFocus = nullptr;
    QPushButton* m_returnToAction = nullptr;
    QString m_rowsKey;
    // The action page.
    QWidget* m_actionPage = nullptr;
    AppIcon* m_headerIcon = nullptr;
    ProductLabel* m_headerName = nullptr;
    QPushButton* m_changeApplication = nullptr;
    ProductCard* m_choiceCard = nullptr;
    QWidget* m_choiceArea = nullptr;
    QWidget* m_actionScroll = nullptr;
    QVBoxLayout* m_choiceRows = nullptr;
    QPushButton* m_nativeCommands = nullptr;
    QPushButton* m_changeAction = nullptr;
    // Change Action's items with the choice each makes: the current one is checked.
    std::vector<std::pair<QAction*, Outcome>> m_changeChoices;
    QString m_pickerKey;
    enum class Step { none, browsing, choosing, chosen };
    Step m_step = Step::none;
    // The action the focus last went to the fields of: another one chosen (Change Action) takes it to its own.
    Outcome m_focusedOutcome;
    ProductCard* m_actionCard = nullptr;
    ProductLabel* m_actionTitle = nullptr;
    BuilderParameterPage* m_parameters = nullptr;
    ProductLabel* m_bringForward = nullptr;
    ProductCard* m_nameCard = nullptr;
    QLineEdit* m_name = nullptr;
    QWidget* m_addressRow = nullptr;
    ProductLabel* m_address = nullptr;
    // Each sentence stands in the card of what it is about: the action's values, or its name and address.
    QWidget* m_parameterIssue = nullptr;
    ProductLabel* m_parameterIssueText = nullptr;
    QWidget* m_nameIssue = nullptr;
    ProductLabel* m_nameIssueText = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_save = nullptr;
    ProductLabel* m_feedback = nullptr;
    ActivityRowView* m_feedbackLine = nullptr;
    QPointer<QWidget> m_approvalSheet;
    QPointer<QMessageBox> m_menuQuestion;
};
