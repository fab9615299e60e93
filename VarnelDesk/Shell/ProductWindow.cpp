/*
 * Keeps the sidebar, the visible page and the composer sheet in step with one record of where the
 * user is. A section chosen in the sidebar or by a page goes through setSection(), which stores
 * it, shows the page, marks the row and then emits sectionChanged. Pages are built on demand and
 * kept, and the Mappings page shares its selection with the window in both directions. Composer
 * requests come in through requestComposer(); a save returns through composerSaved(), which moves
 * to the Mappings page before the sheet closes.
 */
#include "Shell/ProductWindow.hpp"

#include "Pages/Mappings/ProductMappings.hpp"
#include "Pages/Settings/ProductSettings.hpp"
#include "Shell/ProductSidebar.hpp"

#include "Pages/Activity/ProductActivity.hpp"
#include "Pages/Composer/MappingComposer.hpp"
#include "Pages/Overview/ProductOverview.hpp"

#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ScreenReader.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "Platform/Platform.hpp"

#include <QDialog>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

ProductWindow::ProductWindow(VarnelModel& model, ProductPermissions& permissions, QWidget* parent)
    : QWidget(parent), m_model(model), m_permissions(permissions), m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_sidebar(new ProductSidebar(this)), m_pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("productWindow"));
    setMinimumSize(minimumWindowSize);

    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    connect(m_sidebar, &ProductSidebar::sectionChosen, this,
            [this](std::optional<ProductSection> chosen) { setSection(chosen); });

    m_pages->setObjectName(QStringLiteral("pages"));
    m_splitter->setObjectName(QStringLiteral("split"));
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_pages);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setHandleWidth(1);
    // The starting split is 195 for the sidebar and 825 - 195 = 630 for the pages. With the
    // stretch factors 0 and 1, width gained later goes to the pages.
    m_splitter->setSizes({sidebarIdealWidth, minimumWindowSize.width() - sidebarIdealWidth});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    // Called directly because m_section already holds the overview: setSection() would see no
    // change and return before building the page.
    showSection();
}

// The sheet is a child and would otherwise be deleted by the QWidget base, after this class's
// members are gone, although its callbacks use them.
ProductWindow::~ProductWindow() {
    if (m_sheet)
        delete m_sheet.data();
}

// The comparison makes repeated calls harmless. No section and the overview count as different
// values, so going from one to the other emits sectionChanged although the same page stays up.
void ProductWindow::setSection(std::optional<ProductSection> section) {
    if (section == m_section)
        return;
    m_section = section;
    showSection();
    emit sectionChanged(section);
}

// m_pages owns the widgets and m_built merely points at them, so a page must not be deleted while
// its entry stands. Building a page here does not bring it forward, except for the first one,
// which QStackedWidget makes current by itself.
QWidget* ProductWindow::page(ProductSection section) {
    auto found = m_built.find(section);
    if (found != m_built.end())
        return found->second;
    QWidget* built = makePage(section);
    m_built.emplace(section, built);
    m_pages->addWidget(built);
    return built;
}

// The window and the Mappings page forward each other's changes, and this comparison ends the
// round trip.
void ProductWindow::setSelectedMapping(std::optional<QUuid> id) {
    if (id == m_selectedMapping)
        return;
    m_selectedMapping = id;
    emit selectedMappingChanged(id);
}

// The selection is set first: a page already built hears of it by signal, and one built by
// setSection() reads it in makeMappings().
void ProductWindow::showMapping(const QUuid& id) {
    setSelectedMapping(id);
    setSection(ProductSection::mappings);
}

// Replacing a request emits composerChanged twice: from closeComposer() with no request, then here
// with the new one, before its sheet is on screen.
void ProductWindow::requestComposer(ComposerRequest request) {
    closeComposer();
    m_composer = std::move(request);
    QDialog* sheet = makeComposer(*m_composer);
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The handler compares this id, so a sheet that finishes late cannot clear a request that came
    // after its own.
    const QUuid requestID = m_composer->id;
    // Dismissed any other way than by a save: only the request goes.
    connect(sheet, &QDialog::finished, this, [this, requestID] {
        if (m_composer && m_composer->id == requestID) {
            m_composer.reset();
            emit composerChanged();
        }
    });
    emit composerChanged();
    sheet->open();
}

void ProductWindow::composerSaved(const QUuid& id) {
    setSection(ProductSection::mappings);
    // The page shows the saved mapping (the selection comes back from it), or says where it went when that is not
    // the card the user started from; the focus follows, not where it was before the sheet opened.
    if (auto* mappings = qobject_cast<ProductMappings*>(page(ProductSection::mappings)))
        mappings->showSaved(id);
    else
        setSelectedMapping(id);
    // Last, because this call comes from the sheet's own save callback. WA_DeleteOnClose deletes
    // through the event loop, so the sheet outlives the callback.
    closeComposer();
}

// The request is dropped and the sheet disconnected before it closes, so the finished handler
// stays out of it and composerChanged is emitted once, or not at all if no request was pending.
void ProductWindow::closeComposer() {
    const bool pending = m_composer.has_value();
    m_composer.reset();
    if (m_sheet) {
        QDialog* sheet = m_sheet;
        m_sheet.clear();
        sheet->disconnect(this);
        sheet->close();
    }
    if (pending)
        emit composerChanged();
}

// The settling object lives to the end of the function, so it spans both the page switch and the
// sidebar update.
void ProductWindow::showSection() {
    // The page that hides passes the focus on through the sidebar to the new page: a reader hears the new page only.
    const ScreenReader::FocusSettling settling;
    const ProductSection shown = m_section.value_or(ProductSection::overview);
    m_pages->setCurrentWidget(page(shown));
    // Takes m_section, not the fallback: with no section the overview is shown but its row stays
    // unmarked.
    m_sidebar->setSection(m_section);
}

QWidget* ProductWindow::makePage(ProductSection section) {
    switch (section) {
    case ProductSection::overview:
        return makeOverview();
    case ProductSection::mappings:
        return makeMappings();
    case ProductSection::activity:
        return makeActivity();
    case ProductSection::settings:
        return makeSettings();
    }
    return makePlaceholder(section);
}

QWidget* ProductWindow::makeOverview() {
    return new ProductOverview(
        m_model, m_permissions, [this](ProductSection section) { setSection(section); },
        [this](const QUuid& id) {
            setSelectedMapping(id);
            setSection(ProductSection::mappings);
        },
        m_pages);
}

QWidget* ProductWindow::makeMappings() {
    auto* page = new ProductMappings(
        m_model, m_permissions, [this](MappingRow row) { requestComposer(ComposerRequest::edit(std::move(row))); },
        [this](std::optional<QString> bundleID) { requestComposer(ComposerRequest::newMapping(std::move(bundleID))); },
        [this] { requestComposer(ComposerRequest::newSequence()); }, m_pages);
    // Set before the signals are connected, so handing over the initial selection does not come
    // back as a change.
    page->setSelectedMapping(m_selectedMapping);
    connect(page, &ProductMappings::selectedMappingChanged, this, &ProductWindow::setSelectedMapping);
    connect(this, &ProductWindow::selectedMappingChanged, page, &ProductMappings::setSelectedMapping);
    return page;
}

QWidget* ProductWindow::makeActivity() {
    auto* page = new ProductActivity(m_model, m_pages);
    // Coming back to the section starts the page afresh, although the widget is kept.
    connect(this, &ProductWindow::sectionChanged, page, [page](std::optional<ProductSection> section) {
        if (section == ProductSection::activity)
            page->startAfresh();
    });
    return page;
}

QWidget* ProductWindow::makeSettings() {
    return new ProductSettings(
        m_model, m_permissions, platform().autostart(),
        [this](const QString& identifier) { emit windowRequested(identifier); }, m_pages);
}

QWidget* ProductWindow::makePlaceholder(ProductSection section) {
    auto* placeholder = new QWidget(m_pages);
    placeholder->setObjectName(QStringLiteral("placeholder") + title(section));
    auto* layout = new QVBoxLayout(placeholder);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->addWidget(new ProductHeading(title(section), title(section) + QStringLiteral(" arrives soon."),
                                         symbolName(section), placeholder));
    layout->addStretch(1);
    return placeholder;
}

// The window is the dialog's parent, which gives the window-modal sheet the window it blocks.
QDialog* ProductWindow::makeComposer(const ComposerRequest& request) {
    return new MappingComposer(
        m_model, request.mapping, request.bundleID, request.creatingSequence, [this](QUuid id) { composerSaved(id); },
        this);
}
