#pragma once

#include "Engine/MappingRow.hpp"
#include "Engine/VarnelModel.hpp"
#include "Executors/AppDiscovery.hpp"
#include "Executors/MenuReader.hpp"
#include "Pages/Builder/State/GuidedBuilderServices.hpp"
#include "Pages/Builder/State/Outcome.hpp"
#include "Runtime/TaskHandle.hpp"

#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <functional>
#include <optional>

// The app-first editor of one step, without widgets: the application, the chosen action and its parameters, the
// name and address, validation, test and save, the approval of a generated script and the reading of menus. The
// host (the step composer) gives the step's address and takes the finished row; the builder never writes the
// settings. Main thread; every change emits changed(), which views coalesce into one refresh.
class GuidedBuilderState : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        std::optional<MappingRow> initial = {};
        std::optional<QString> preferredBundleID = {};
        QString stepAddress;
        // The host's address for a step with the given base address; may be empty.
        std::function<QString(const QString&)> suggestStepAddress = {};
        std::function<void(const MappingRow&)> saveStep = {};
        std::function<void(const LocalAction&)> reviewScript = {};
        GuidedBuilderServices services = {};
    };

    // A generated script waiting for the user's approval, and whether Test asked for it.
    struct Approval {
        LocalAction action;
        bool test = false;
    };

    static inline const QString recentAppsKey = QStringLiteral("tesmic.mapping-editor.recent-apps");
    static constexpr qsizetype recentAppsLimit = 10;
    static constexpr qsizetype suggestedNameBytes = 120;
    static constexpr qsizetype nameBytes = 128;

    GuidedBuilderState(VarnelModel& model, Inputs inputs, QObject* parent = nullptr);
    ~GuidedBuilderState() override;

    // The Default app: hands files and web addresses to the system's default application.
    static const AutomationApp& generic();
    static QList<Action> builtInActions(const AutomationApp& app);
    // The list without Run Shortcut, which the Apple Shortcut choice stands for.
    static QList<Action> editorDedicatedActions(const QList<Action>& actions);
    // The application invented for a stored step whose application is not installed.
    static AutomationApp placeholder(const QString& bundleID);
    // The placeholder under the name the workspace knows the application by, where placeholder() has none better.
    AutomationApp unavailableApp(const QString& bundleID) const;
    // Built-in choices, then the guided choices the application offers (menu items only where the platform can read
    // menus). Never an Apple Shortcut: Linux has none to run.
    static QList<Outcome> choices(const AutomationApp& app);
    // choices() for the selected application, without menu items when it runs and its menus cannot be reached; with
    // "Run an Apple Shortcut" last while a stored shortcut step is the choice, so it still shows and saves.
    QList<Outcome> offeredChoices(const AutomationApp& app) const;
    // The note of the Apple Shortcut page.
    static inline const QString shortcutUnavailable =
        QStringLiteral("Apple Shortcuts do not exist on Linux, so this step cannot run here. It is kept as saved.");

    // Starts the opening task and the first commands task; once, when the builder is first shown.
    void open();

    VarnelModel& model() const { return m_model; }
    const Inputs& inputs() const { return m_inputs; }

    // The view state.
    const QList<AutomationApp>& apps() const { return m_apps; }
    const std::optional<QUrl>& selection() const { return m_selection; }
    const QString& search() const { return m_search; }
    bool loading() const { return m_loading; }
    const Outcome& outcome() const { return m_outcome; }
    const QList<ScriptCommand>& appCommands() const { return m_appCommands; }
    const QMap<qsizetype, QString>& values() const { return m_values; }
    const QString& name() const { return m_name; }
    const QString& address() const { return m_address; }
    bool enabled() const { return m_enabled; }
    bool browsing() const { return m_browsing; }
    const QUuid& mappingID() const { return m_mappingID; }
    bool customizedName() const { return m_customizedName; }
    bool customizedAddress() const { return m_customizedAddress; }
    const std::optional<RecordedShortcut>& shortcut() const { return m_shortcut; }
    const QString& shortcutName() const { return m_shortcutName; }
    const QStringList& shortcutNames() const { return m_shortcutNames; }
    bool findingShortcuts() const { return m_findingShortcuts; }
    const std::optional<QUrl>& file() const { return m_file; }
    const QString& website() const { return m_website; }
    const QStringList& menuPath() const { return m_menuPath; }
    const QList<MenuAutomation::Choice>& menus() const { return m_menus; }
    bool menuLoading() const { return m_menuLoading; }
    const QString& slide() const { return m_slide; }
    bool fixedSlide() const { return m_fixedSlide; }
    const QString& spotifyContent() const { return m_spotifyContent; }
    const std::optional<QUrl>& keynoteFile() const { return m_keynoteFile; }
    const std::optional<QByteArray>& keynoteBookmark() const { return m_keynoteBookmark; }
    double fade() const { return m_fade; }
    // What validation accepts: finite, 0 to 10 seconds.
    bool isFadeInRange() const { return std::isfinite(m_fade) && m_fade >= 0 && m_fade <= 10; }
    // The tenths a built-in step stores: halves away from zero, so 0.15 s stores 2.
    qint64 fadeTenths() const { return static_cast<qint64>(std::round(m_fade * 10)); }
    const QString& feedback() const { return m_feedback; }
    const std::optional<QDateTime>& testStarted() const { return m_testStarted; }
    bool permission() const { return m_permission; }
    const std::optional<Approval>& approval() const { return m_approval; }
    bool showingApproval() const { return m_showingApproval; }
    bool confirmingMenuActivation() const { return m_confirmingMenuActivation; }
    const std::optional<AutomationApp>& menuTarget() const { return m_menuTarget; }
    // The recently chosen bundle identifiers, newest first.
    static QStringList recentApps();

    // Derived.
    std::optional<AutomationApp> app() const;
    QList<AutomationApp> filtered() const;
    QString outcomeLabel() const { return m_outcome.label(m_appCommands); }
    std::optional<QString> parameterIssue() const;
    std::optional<QString> validationMessage() const;
    // The parameter issue as the page shows it: only once a parameter of this choice was given (or it was loaded),
    // not while the fields still wait for their first input. Test and Save follow parameterIssue() either way.
    std::optional<QString> shownParameterIssue() const {
        return m_parameterEdited ? parameterIssue() : std::nullopt;
    }
    // Test and Save are offered.
    bool canRun() const { return !m_outcome.is(Outcome::Kind::choose) && !validationMessage(); }
    // "This action can bring <name> forward.", for the choices that may raise the application.
    std::optional<QString> bringForwardNote() const;
    // The newest line of the model's log written by the current test, if any.
    std::optional<LogEntry> feedbackLine() const;
    // The chosen scripting command, when it is among the application's commands.
    std::optional<ScriptCommand> nativeCommand() const;
    // The generated script of the chosen command with the current values, when it can be generated.
    std::optional<QString> scriptPreview() const;
    // "Will open <address>" while the typed web address is not complete but can be completed.
    std::optional<QString> websiteHint() const;
    // Whether the keyboard or menu page has the access it needs (keys: XTest; menus: the accessibility bus on), and
    // the notice it shows without that access, from one reading: a keyboard that connects between two readings
    // would otherwise leave the notice on screen with no words.
    struct Access {
        bool present = false;
        QString notice;
    };
    Access access() const;
    bool accessPresent() const { return access().present; }
    QString accessNotice() const { return access().notice; }
    // Whether the notice's button can turn the access on.
    bool canAllowAccess() const;

    // Application and action.
    void setSearch(const QString& text);
    void choose(const AutomationApp& app);
    void select(const Outcome& choice, const AutomationApp& app);
    void setBrowsing(bool browsing);

    // The name card: a typed name is the user's from then on.
    void editName(const QString& text);

    // Parameter inputs. The recorded shortcut, the chosen menu item, file and presentation and the Apple Shortcut
    // name propose a new name and address.
    void recordShortcut(const RecordedShortcut& shortcut);
    void chooseMenuPath(const QStringList& path);
    void chooseFile(const QUrl& file);
    void choosePresentation(const QUrl& file, std::optional<QByteArray> bookmark);
    // Where the file chooser opens: the folder of the file already chosen while it is there, else Home (never the
    // folder the program was started in).
    QString chooserFolder(bool presentation) const;
    void setWebsite(const QString& text);
    void setShortcutName(const QString& text);
    void setSpotifyContent(const QString& text);
    void setFade(double seconds);
    void setFixedSlide(bool fixed);
    void setSlide(const QString& text);
    // Scripting-command values: a value typed or picked, and an optional parameter switched on or off.
    void setValue(qsizetype index, const QString& text);
    void setParameterSet(qsizetype index, bool set);
    // Hands the generated script to the host's script editor, or shows why it cannot be generated.
    void reviewInAdvanced();

    // The access gate of the keyboard and menu pages: re-read when the notice comes on screen, and asked for by
    // its button.
    void accessNoticeShown();
    void allowAccess();

    // Reads the Apple Shortcut names once per builder (again after an empty answer).
    void loadShortcutNames();

    // Menu reading, and the answers to "Open the app to read its menus?".
    void discoverMenus(const AutomationApp& app, bool allowActivation);
    void confirmMenuActivation();
    void cancelMenuActivation();

    // Test (true) or Save (false).
    void run(bool test);
    // The approval sheet's approve button, and any other way the sheet goes.
    void approve();
    void dismissApproval();

    // Copies a stored step into the fields.
    void load(const MappingRow& row);
    void loadOperation(const VisualAction& action);
    // Proposes the name (unless the user typed one) and the address for the current choice.
    void suggest(const AutomationApp& app);

    // The entries the current choice produces (the Mapping for built-in and Apple Shortcut choices, the guided
    // action for the others); none for other choices.
    std::optional<Mapping> standardEntry() const;
    std::optional<VisualAction> visualEntry() const;
    // The script of a command, carrying the stored script's approval over while what runs is unchanged. Throws
    // the generator's InvalidSettings.
    LocalAction nativeAction(const ScriptCommand& command, const AutomationApp& app) const;

signals:
    void changed();

private:
    void setSelection(std::optional<QUrl> selection);
    void startCommandsTask();
    void startMenuCheck();
    QCoro::Task<> openingTask();
    QCoro::Task<> commandsTask(quint64 generation, std::optional<AutomationApp> app);
    QCoro::Task<> menusTask(AutomationApp app, bool allowActivation);
    QCoro::Task<> shortcutNamesTask();
    void runMapping(const Mapping& mapping, bool test);
    void submitted(const VarnelModel::TestSubmission& submission, const QString& queuedText);
    Access sessionAccess() const;
    QString suggestionLabel() const;
    void writeRecentApps(const QString& bundleID);

    VarnelModel& m_model;
    Inputs m_inputs;
    bool m_opened = false;
    TaskHandle m_openingTask;
    TaskHandle m_commandsTask;
    TaskHandle m_menusTask;
    TaskHandle m_menuCheckTask;
    TaskHandle m_shortcutNamesTask;
    quint64 m_commandsGeneration = 0;

    QList<AutomationApp> m_apps;
    std::optional<QUrl> m_selection;
    QString m_search;
    bool m_loading = true;
    Outcome m_outcome;
    QList<ScriptCommand> m_appCommands;
    QMap<qsizetype, QString> m_values;
    QString m_name;
    QString m_address;
    bool m_enabled = true;
    bool m_browsing = true;
    QUuid m_mappingID = QUuid::createUuid();
    bool m_customizedName = false;
    bool m_customizedAddress = false;
    bool m_parameterEdited = false;
    std::optional<RecordedShortcut> m_shortcut;
    QString m_shortcutName;
    QStringList m_shortcutNames;
    bool m_findingShortcuts = false;
    std::optional<QUrl> m_file;
    QString m_website;
    QStringList m_menuPath;
    QList<MenuAutomation::Choice> m_menus;
    bool m_menuLoading = false;
    bool m_menusUnreadable = false; // the selected application runs and its menus cannot be reached
    QString m_slide = QStringLiteral("1");
    QString m_spotifyContent;
    std::optional<QUrl> m_keynoteFile;
    std::optional<QByteArray> m_keynoteBookmark;
    double m_fade = 0;
    QString m_feedback;
    std::optional<QDateTime> m_testStarted;
    // The label the model gave the current test; its log lines carry it.
    std::optional<QString> m_testLabel;
    bool m_permission = false;
    std::optional<Approval> m_approval;
    bool m_showingApproval = false;
    bool m_confirmingMenuActivation = false;
    std::optional<AutomationApp> m_menuTarget;
    bool m_fixedSlide = false;
};
