#pragma once

#include "Executors/AppDiscovery.hpp"
#include "Runtime/TaskHandle.hpp"

#include "VarnelCore/ApplicationWorkspace.hpp"
#include "VarnelCore/VarnelSettings.hpp"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The "Add Application" picker without its widgets: the installed applications found, the search, the selection,
// the preset preview and the last failure of adding. It never writes the settings; the page's add callback does.
// Main thread.
class WorkspacePickerState final : public QObject {
    Q_OBJECT

public:
    // The page's add: the application and the preset to install with it, if any. Throws InvalidSettings (or another
    // std::exception) when it cannot save.
    using Add = std::function<void(const AutomationApp&, const std::optional<WorkspacePreset>&)>;

    // `visibleIDs`: applications that already have a visible card, left out of the list.
    WorkspacePickerState(QSet<QString> visibleIDs, VarnelSettings settings, QObject* parent = nullptr);
    // Cancels a discovery still running; its late result is dropped.
    ~WorkspacePickerState() override;

    // Looks for installed applications in the background (from the next event-loop turn).
    void startDiscovery(QStringList roots = AppDiscovery::searchRoots());
    // Takes a discovery's result: sorted, and loading ends.
    void setApps(QList<AutomationApp> apps);
    // Applications outside /System/ first, then by name as a file browser orders them; stable.
    static QList<AutomationApp> sorted(QList<AutomationApp> apps);

    bool isLoading() const { return m_loading; }
    const QList<AutomationApp>& apps() const { return m_apps; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<AutomationApp>& selected() const { return m_selected; }
    void setSelected(const std::optional<AutomationApp>& app);
    const QString& error() const { return m_error; }

    // The applications offered: not already visible, and every word of the search in the name.
    QList<AutomationApp> filtered() const;
    // The two sections of the list: filtered applications with a standard preset, then the others.
    QList<AutomationApp> presetApplications() const;
    QList<AutomationApp> otherApplications() const;
    static std::optional<WorkspacePreset> presetFor(const AutomationApp& app);
    // The mappings the preset would add to the settings now, in order.
    QList<Mapping> preview(const WorkspacePreset& preset) const;
    static bool previewStartsAtFixedSlide(const QList<Mapping>& preview);

    // The selection, while the search shows it.
    std::optional<AutomationApp> visibleSelection() const;
    // The preset of the visible selection, if it has one.
    std::optional<WorkspacePreset> selectedPreset() const;
    bool canAddEmpty() const { return visibleSelection().has_value(); }
    bool showsAddWithPresets() const { return selectedPreset().has_value(); }
    bool canAddWithPresets() const;

    // Hands the visible selection to `add`, with its preset when `withPresets`; a failure's text becomes the error.
    void add(const Add& add, bool withPresets);

signals:
    void changed();

private:
    const QSet<QString> m_visibleIDs;
    const VarnelSettings m_settings;
    QList<AutomationApp> m_apps;
    std::optional<AutomationApp> m_selected;
    QString m_query;
    bool m_loading = true;
    QString m_error;
    TaskHandle m_discovery;
};
