#pragma once

#include "Shell/State/ComposerRequest.hpp"
#include "ViewKit/State/ProductSection.hpp"

#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>
#include <optional>

class ProductPermissions;
class ProductSidebar;
class QSplitter;
class QStackedWidget;
class VarnelModel;

// The main window's content: a sidebar of the four sections (the brand tile above it) beside the chosen page, and
// the mapping composer sheet that any page asks for with a ComposerRequest. It holds only where the user is: the
// section, the mapping to reveal on the Mappings page and the pending composer request. Pages are built when their
// section is first shown.
class ProductWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 168;
    static constexpr int sidebarIdealWidth = 195;
    static constexpr int sidebarMaximumWidth = 225;
    static constexpr QSize minimumWindowSize{825, 600};

    ProductWindow(VarnelModel& model, ProductPermissions& permissions, QWidget* parent = nullptr);
    ~ProductWindow() override;

    // The chosen section; none shows the Overview with no sidebar row marked.
    std::optional<ProductSection> section() const { return m_section; }
    void setSection(std::optional<ProductSection> section);
    // The section's page as shown now (built on first use).
    QWidget* page(ProductSection section);

    std::optional<QUuid> selectedMapping() const { return m_selectedMapping; }
    void setSelectedMapping(std::optional<QUuid> id);
    // Reveals a mapping on the Mappings page.
    void showMapping(const QUuid& id);

    const std::optional<ComposerRequest>& composer() const { return m_composer; }
    // Presents the composer sheet for the request (a request while a sheet stands replaces it).
    void requestComposer(ComposerRequest request);
    // The composer saved the mapping: select it on the Mappings page and close the sheet.
    void composerSaved(const QUuid& id);
    QDialog* composerSheet() const { return m_sheet; }
    ProductSidebar* sidebar() const { return m_sidebar; }

signals:
    // A page asks for an application window by its identifier ("about", "changelog").
    void windowRequested(const QString& identifier);
    void sectionChanged(std::optional<ProductSection> section);
    void selectedMappingChanged(std::optional<QUuid> id);
    void composerChanged();

private:
    // One factory per page: each page replaces its placeholder here when it lands.
    QWidget* makeOverview();
    QWidget* makeMappings();
    QWidget* makeActivity();
    QWidget* makeSettings();
    QWidget* makePage(ProductSection section);
    QDialog* makeComposer(const ComposerRequest& request);
    QWidget* makePlaceholder(ProductSection section);

    void showSection();
    void closeComposer();

    VarnelModel& m_model;
    ProductPermissions& m_permissions;
    std::optional<ProductSection> m_section = ProductSection::overview;
    std::optional<QUuid> m_selectedMapping;
    std::optional<ComposerRequest> m_composer;

    QSplitter* m_splitter;
    ProductSidebar* m_sidebar;
    QStackedWidget* m_pages;
    std::map<ProductSection, QWidget*> m_built;
    QPointer<QDialog> m_sheet;
};
