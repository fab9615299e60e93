/*
 * Lays out the mappings page and keeps it in step with its state object. Controls do not change
 * one another: they call m_state, whose changed signal requests a refresh through m_refresh, and
 * refresh then writes the state into the widgets. Code that needs the widgets up to date at once,
 * such as moving the focus, flushes m_refresh first. The picker and the confirmation are opened
 * without blocking and report back through callbacks into the state, so they must not outlive the
 * page.
 */
#include "Pages/Mappings/ProductMappings.hpp"

#include "Engine/VarnelModel.hpp"
#include "Pages/Mappings/MappingCardGrid.hpp"
#include "Pages/Mappings/MappingDetailPane.hpp"
#include "Pages/Mappings/MappingListPane.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/SymbolButton.hpp"
#include "Pages/Mappings/WorkspaceAppIcon.hpp"
#include "Pages/Mappings/WorkspacePicker.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductMessageBox.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SymbolView.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The name becomes the object name and must be Latin-1. Auto-default is switched off so that
// Return in a surrounding dialog does not press the button; without a symbol the button has text
// only.
QPushButton* pushButton(const QString& title, const char* name, QWidget* parent, const QString& symbol = {}) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    if (!symbol.isEmpty())
        button->setIcon(MappingSymbol::icon(symbol, ProductSymbol::Tone::text, button));
    return button;
}

// Bundles the three functions by name, so that the constructor can hand m_state a complete set in
// its initialiser list.
MappingsPageState::Callbacks callbacks(std::function<void(MappingRow)> editMapping,
                                       std::function<void(std::optional<QString>)> addMapping,
                                       std::function<void()> addSequence) {
    MappingsPageState::Callbacks callbacks;
    callbacks.editMapping = std::move(editMapping);
    callbacks.addMapping = std::move(addMapping);
    callbacks.addSequence = std::move(addSequence);
    return callbacks;
}

} // namespace

// Uses the shared permissions object; the constructor below takes any other one.
ProductMappings::ProductMappings(VarnelModel& model, std::function<void(MappingRow)> editMapping,
                                 std::function<void(std::optional<QString>)> addMapping,
                                 std::function<void()> addSequence, QWidget* parent)
    : ProductMappings(model, ProductPermissions::shared(), std::move(editMapping), std::move(addMapping),
                      std::move(addSequence), parent) {}

// The permissions and the model are taken by reference and must outlive the page. The state is
// made before the body runs, because the grid and both panes built there take it by reference.
ProductMappings::ProductMappings(VarnelModel& model, ProductPermissions& permissions,
                                 std::function<void(MappingRow)> editMapping,
                                 std::function<void(std::optional<QString>)> addMapping,
                                 std::function<void()> addSequence, QWidget* parent)
    : QWidget(parent), m_permissions(permissions),
      m_state(model, model.defaults(),
              callbacks(std::move(editMapping), std::move(addMapping), std::move(addSequence))) {
    setObjectName(QStringLiteral("mappingsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    // The page heading (grid and flat list), or the open card's header.
    m_pageHeader = new QWidget(this);
    auto* pageHeader = new QHBoxLayout(m_pageHeader);
    pageHeader->setContentsMargins(0, 0, 0, 0);
    pageHeader->addWidget(new ProductHeading(QStringLiteral("Mappings"), QString(),
                                             MappingSymbol::themeName(QStringLiteral("square.stack")), m_pageHeader),
                          1);
    // No application is passed along, unlike the card's own add button, which names the card's.
    auto* newMapping = pushButton(QStringLiteral("New Mapping"), "newMapping", m_pageHeader, QStringLiteral("plus"));
    connect(newMapping, &QPushButton::clicked, this, [this] { m_state.addMapping(std::nullopt); });
    pageHeader->addWidget(newMapping);
    column->addWidget(m_pageHeader);

    // Shares the column with the page heading; refresh shows exactly one of the two.
    m_scopeHeader = new QWidget(this);
    auto* scopeColumn = new QVBoxLayout(m_scopeHeader);
    scopeColumn->setContentsMargins(0, 0, 0, 0);
    auto* back = new SymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Applications"), m_scopeHeader);
    back->setObjectName(QStringLiteral("backToApplications"));
    connect(back, &QToolButton::clicked, this, [this] { m_state.open(std::nullopt); });
    scopeColumn->addWidget(back, 0, Qt::AlignLeft);
    auto* scopeRow = new QHBoxLayout;
    // The general scope only fills the place until refresh sets the open card.
    m_scopeIcon = new WorkspaceAppIcon(std::nullopt, MappingScope::general(), 44, m_scopeHeader);
    scopeRow->addWidget(m_scopeIcon);
    auto* scopeTexts = new QVBoxLayout;
    scopeTexts->setSpacing(3);
    m_scopeTitle = new ProductLabel(QString(), ProductFont::title, m_scopeHeader);
    m_scopeTitle->setObjectName(QStringLiteral("scopeTitle"));
    QFont semibold = m_scopeTitle->font();
    semibold.setWeight(QFont::DemiBold);
    m_scopeTitle->setFont(semibold);
    m_scopeTitle->setElideMode(Qt::ElideRight);
    m_scopeCounts = new ProductLabel(QString(), m_scopeHeader);
    m_scopeCounts->setObjectName(QStringLiteral("scopeCounts"));
    m_scopeCounts->setColour(ProductPalette::secondary);
    scopeTexts->addWidget(m_scopeTitle);
    scopeTexts->addWidget(m_scopeCounts);
    scopeRow->addLayout(scopeTexts);
    scopeRow->addStretch(1);
    m_installPresets = pushButton(QStringLiteral("Add Standard Presets"), "addStandardPresets", m_scopeHeader);
    connect(m_installPresets, &QPushButton::clicked, this, [this] {
        const auto preset = m_state.currentPreset();
        if (!preset)
            return;
        // The old text is kept as a copy, as the comparison below needs it after installPresets
        // has run. If the text was "A" and is "A" again without an error, it is announced here; if
        // it became "B", refresh passes it to the screen reader through the label.
        const QString before = m_state.presetFeedback();
        m_state.installPresets(*preset);
        // A new outcome is said as the page shows it; the same one again is said here, or a second press would
        // seem to do nothing.
        if (m_state.error().isEmpty() && m_state.presetFeedback() == before)
            ScreenReader::announce(m_installPresets, before);
    });
    scopeRow->addWidget(m_installPresets);
    auto* scopeAdd = new ProminentButton(QString(), m_scopeHeader);
    scopeAdd->setObjectName(QStringLiteral("scopeAdd"));
    // The button takes a theme name rather than a page symbol, so the name is translated here.
    scopeAdd->setSymbol(MappingSymbol::themeName(QStringLiteral("plus")));
    m_scopeAdd = scopeAdd;
    // A sequences card starts a sequence. Any other card starts a mapping with the card's bundle
    // ID, and so does the case without a scope, which the first test guards against reading.
    connect(m_scopeAdd, &QPushButton::clicked, this, [this] {
        if (m_state.scope() && m_state.scope()->kind() == MappingScope::Kind::sequences)
            m_state.addSequence();
        else
            m_state.addMapping(m_state.scopeBundleID());
    });
    scopeRow->addWidget(m_scopeAdd);
    scopeColumn->addLayout(scopeRow);
    // The outcome of Add Standard Presets stands right under it, where the eye is after the press.
    m_feedback = new ProductLabel(QString(), ProductFont::callout, m_scopeHeader);
    m_feedback->setObjectName(QStringLiteral("presetFeedback"));
    m_feedback->setColour(ProductPalette::secondary);
    m_feedback->setWordWrap(true);
    m_feedback->setAlignment(Qt::AlignRight | Qt::AlignTop);
    scopeColumn->addWidget(m_feedback);
    column->addWidget(m_scopeHeader);

    // The search row.
    auto* search = new QHBoxLayout;
    search->addWidget(MappingSymbol::view(QStringLiteral("magnifyingglass"), 14, ProductSymbol::Tone::secondary, this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("mappingSearch"));
    m_search->setAccessibleName(QStringLiteral("Search mappings"));
    search->addWidget(m_search, 1);
    // textEdited reports the user's typing only. The setText in refresh does not raise it, so the
    // query is not sent back to the state it came from.
    connect(m_search, &QLineEdit::textEdited, &m_state, &MappingsPageState::setQuery);
    m_clearSearch = new SymbolButton(QStringLiteral("xmark.circle"), QString(), ProductSymbol::Tone::secondary, this);
    m_clearSearch->setObjectName(QStringLiteral("clearSearch"));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear Search"));
    m_clearSearch->setToolTip(QStringLiteral("Clear Search"));
    // The field itself is not touched here: it is emptied when refresh finds its text different
    // from the query.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_state.setQuery(QString()); });
    // Inside the field at its end, as a desktop search field has it: the field keeps its width when it appears.
    auto* insideSearch = new QHBoxLayout(m_search);
    insideSearch->setContentsMargins(0, 0, 4, 0);
    insideSearch->addStretch(1);
    insideSearch->addWidget(m_clearSearch);
    // Keeps typed text from running under the button: a button 24 wide reserves 28, the extra 4
    // being the layout's right margin.
    m_search->setTextMargins(0, 0, m_clearSearch->sizeHint().width() + 4, 0);
    m_layoutPicker = new SegmentedControl({QStringLiteral("Applications"), QStringLiteral("All Mappings")}, this);
    m_layoutPicker->setObjectName(QStringLiteral("mappingLayout"));
    m_layoutPicker->setAccessibleName(QStringLiteral("Mapping layout"));
    m_layoutPicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Index 0 is "Applications", the grouped layout, so it passes true and index 1 passes false.
    // Refresh maps the layout back the same way; reordering the segments means changing both.
    connect(m_layoutPicker, &SegmentedControl::currentIndexChanged, this,
            [this](int index) { m_state.chooseLayout(index == 0); });
    search->addWidget(m_layoutPicker);
    column->addLayout(search);
    // The whole window's while the page is shown: the sidebar keeps the focus after it opened the page.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        // With the old query selected, the next key typed replaces it.
        m_search->selectAll();
    });

    // A row just saved under another card than the open one: said here, above what the card shows.
    m_savedElsewhere = new QWidget(this);
    m_savedElsewhere->setObjectName(QStringLiteral("savedElsewhere"));
    auto* savedRow = new QHBoxLayout(m_savedElsewhere);
    savedRow->setContentsMargins(0, 0, 0, 0);
    m_savedElsewhereText = new ProductLabel(QString(), ProductFont::callout, m_savedElsewhere);
    m_savedElsewhereText->setObjectName(QStringLiteral("savedElsewhereText"));
    m_savedElsewhereText->setWordWrap(true);
    savedRow->addWidget(m_savedElsewhereText, 1);
    m_showSaved = pushButton(QString(), "showSaved", m_savedElsewhere);
    // The state has to move to the saved row first; focusSelectedMapping then brings the widgets
    // up to date and looks for the list.
    connect(m_showSaved, &QPushButton::clicked, this, [this] {
        m_state.showSavedElsewhere();
        focusSelectedMapping();
    });
    savedRow->addWidget(m_showSaved, 0, Qt::AlignTop);
    m_savedElsewhere->hide();
    column->addWidget(m_savedElsewhere);

    // The main area: the card grid, an open card's empty state, or the list and its detail.
    m_main = new QStackedWidget(this);
    auto* gridScroll = new QScrollArea(m_main);
    gridScroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    gridScroll->setObjectName(QStringLiteral("cardGridArea"));
    // The grid is stretched to the viewport's width, and with no horizontal bar anything wider
    // would be cut off, so the cards have to fit into that width.
    gridScroll->setWidgetResizable(true);
    gridScroll->setFrameShape(QFrame::NoFrame);
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps its room, drawn empty while nothing scrolls, so the columns follow the width alone: a bar that came
    // and went with the cards' height would take a column away in one visit and not in another.
    gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid = new MappingCardGrid(m_state, gridScroll);
    gridScroll->setWidget(m_grid);
    m_gridArea = gridScroll;
    m_main->addWidget(m_gridArea);

    m_empty = new QWidget(m_main);
    m_empty->setObjectName(QStringLiteral("emptyScope"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(10);
    empty->addStretch(1);
    empty->addWidget(MappingSymbol::view(QStringLiteral("square.stack"), 28, ProductSymbol::Tone::accent, m_empty), 0,
                     Qt::AlignHCenter);
    m_emptyTitle = new ProductLabel(QString(), ProductFont::headline, m_empty);
    m_emptyTitle->setObjectName(QStringLiteral("emptyScopeTitle"));
    empty->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyCreate = new ProminentButton(QString(), m_empty);
    emptyCreate->setObjectName(QStringLiteral("emptyScopeCreate"));
    emptyCreate->setSymbol(MappingSymbol::themeName(QStringLiteral("plus")));
    m_emptyCreate = emptyCreate;
    // The same choice as the header's add button, which refresh hides while this one is shown.
    connect(m_emptyCreate, &QPushButton::clicked, this, [this] {
        if (m_state.scope() && m_state.scope()->kind() == MappingScope::Kind::sequences)
            m_state.addSequence();
        else
            m_state.addMapping(m_state.scopeBundleID());
    });
    empty->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_main->addWidget(m_empty);

    m_split = new QSplitter(Qt::Horizontal, m_main);
    m_split->setObjectName(QStringLiteral("mappingSplit"));
    m_split->setChildrenCollapsible(false);
    m_listPane = new MappingListPane(m_state, m_split);
    m_detailPane = new MappingDetailPane(m_state, m_split);
    m_split->addWidget(m_listPane);
    m_split->addWidget(m_detailPane);
    // When the window grows, the detail takes the extra width and the list keeps its own. The
    // sizes below set the starting proportion, and the splitter scales them to the room there is.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({330, 500});
    m_main->addWidget(m_split);
    column->addWidget(m_main, 1);

    m_error = new ProductLabel(QString(), ProductFont::callout, this);
    m_error->setObjectName(QStringLiteral("mappingsError"));
    m_error->setColour(ProductPalette::error);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    // Goes through m_refresh instead of calling refresh directly, so that flush can bring a
    // requested refresh forward.
    connect(&m_state, &MappingsPageState::changed, this, [this] { m_refresh.request(); });
    connect(&m_state, &MappingsPageState::selectedChanged, this, &ProductMappings::selectedMappingChanged);
    // Whether the picker is open is the state's to say: this opens or closes the dialog to match,
    // and the dialog's end is reported back with showApps(false).
    connect(&m_state, &MappingsPageState::showingAppsChanged, this, [this](bool showing) {
        if (showing)
            openPicker();
        else if (m_picker)
            m_picker->close();
    });
    connect(&m_state, &MappingsPageState::deleteRequested, this, [this] {
        // Without a row waiting for deletion there is nothing to ask about, and the dereference
        // below would be invalid.
        if (!m_state.deleting())
            return;
        // The mapping by the name the user gave it, then its address as stored.
        const MappingRow& row = *m_state.deleting();
        // The texts are put together now, so the dialog does not depend on the reference to the
        // state's row.
        confirm(QStringLiteral("Delete this mapping?"), row.title() + QLatin1Char('\n') + row.address(),
                QStringLiteral("Delete Mapping"), [this] { m_state.confirmDelete(); });
    });
    connect(&m_state, &MappingsPageState::removeAppRequested, this, [this] {
        // The confirmed step is passed as a function, so both questions share one dialog and its
        // handling of Cancel.
        confirm(QStringLiteral("Remove this application card?"),
                QStringLiteral("Its mappings stay enabled as configured and remain available in All Mappings."),
                QStringLiteral("Remove Application Card"), [this] { m_state.confirmRemoveApp(); });
    });
    // Takes a whole new snapshot whichever of the three signals arrives, so the state never gets a
    // mix of old and new permissions.
    const auto followPermissions = [this] {
        m_state.setPermissions(MappingsPageState::Permissions::of(m_permissions));
    };
    connect(&m_permissions, &ProductPermissions::accessibilityChanged, this, followPermissions);
    connect(&m_permissions, &ProductPermissions::accessibilityCheckedChanged, this, followPermissions);
    connect(&m_permissions, &ProductPermissions::statusesChanged, this, followPermissions);
    // The signals tell of changes only, so the first snapshot is taken by hand, before the first
    // refresh draws the page.
    m_state.setPermissions(MappingsPageState::Permissions::of(m_permissions));
    // An application installed or removed meanwhile is noticed when Quorvel comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState applicationState) {
        if (applicationState == Qt::ApplicationActive)
            m_state.resolveTargets();
    });
    // Called directly, so the page is filled when the constructor returns.
    refresh();
}

ProductMappings::~ProductMappings() {
    // The dialogs call into the state: they go first.
    delete m_picker;
    // Both dialogs have the window as their parent, so destroying the page's children would not
    // reach them, and their callbacks would be left with a dead page. Deleting a null pointer does
    // nothing, so neither has to be open.
    delete m_confirmation;
}

void ProductMappings::setSelectedMapping(std::optional<QUuid> id) {
    m_state.setSelected(id);
}

void ProductMappings::focusSelectedMapping() {
    // The visibility test below has to see the newest state: before the flush the stack may still
    // show the grid although the state has moved on to the list.
    m_refresh.flush();
    // Asks whether the list would be visible within its window, which also holds while the window
    // itself is hidden. When the grid or the empty area is up, the list is on a hidden page and
    // the focus stays where it is.
    if (QListView* list = m_listPane->list(); list->isVisibleTo(window()))
        list->setFocus(Qt::OtherFocusReason);
}

// When the state can show the row, the list gets the focus. Otherwise the notice about the other
// card is brought up and its button gets it, so the user can follow the row with one press.
void ProductMappings::showSaved(const QUuid& id) {
    if (m_state.showSaved(id)) {
        focusSelectedMapping();
        return;
    }
    // The notice becomes visible in refresh, so it has to run before its button is given the
    // focus.
    m_refresh.flush();
    m_showSaved->setFocus(Qt::OtherFocusReason);
}

// Runs each time the page comes up, including when its window is restored. Applications and
// permissions may have changed while it was hidden, so both are looked up again before the
// selection is revealed.
void ProductMappings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_state.resolveTargets();
    m_permissions.refresh();
    m_state.revealSelection();
}

// Copies the state into the widgets and may run any number of times. It must not change the state
// in turn, which is why the search field and the layout picker are set in ways that do not trigger
// their handlers.
void ProductMappings::refresh() {
    const bool grouped = m_state.isGrouped();
    const auto& scope = m_state.scope();
    // Both are needed: in the flat layout the page heading stays up even if a scope is set.
    const bool cardOpen = grouped && scope;

    m_pageHeader->setVisible(!cardOpen);
    m_scopeHeader->setVisible(cardOpen);
    if (cardOpen) {
        const bool application = scope->kind() == MappingScope::Kind::application;
        m_scopeIcon->setCard(
            application ? std::optional<QString>(m_state.targets().value(scope->bundleID())) : std::nullopt, *scope);
        // For an unknown ID, value() returns a default string, which the call above wraps as a
        // present location. This call replaces it with no location at all.
        if (application && !m_state.targets().contains(scope->bundleID()))
            m_scopeIcon->setCard(std::nullopt, *scope);
        m_scopeTitle->setText(m_state.appName(*scope));
        m_scopeCounts->setText(m_state.scopeCountsLine());
        m_installPresets->setVisible(m_state.currentPreset().has_value());
        const bool sequences = scope->kind() == MappingScope::Kind::sequences;
        m_scopeAdd->setText(sequences ? QStringLiteral("New Sequence") : QStringLiteral("Add Mapping"));
    }

    m_search->setPlaceholderText(m_state.searchPlaceholder());
    // Setting the text moves the cursor to the end, so a field that already holds the query is
    // left alone. Otherwise, typing in the middle of a word would throw the cursor to its end
    // after the first letter.
    if (m_search->text() != m_state.query())
        m_search->setText(m_state.query());
    m_clearSearch->setVisible(!m_state.query().isEmpty());
    m_layoutPicker->setVisible(m_state.showsLayoutPicker());
    {
        // Setting the index would raise currentIndexChanged and so call chooseLayout from within a
        // refresh. The braces end the block right after this one call.
        const QSignalBlocker blocker(m_layoutPicker);
        m_layoutPicker->setCurrentIndex(grouped ? 0 : 1);
    }

    // An empty scope has one call to action, in its middle.
    m_scopeAdd->setVisible(m_state.mainArea() != MappingsPageState::MainArea::empty);
    // Only the area about to be shown is refreshed, and before it is put up, so it does not appear
    // with old content. The other areas may hold old content until their turn comes.
    switch (m_state.mainArea()) {
    case MappingsPageState::MainArea::grid:
        m_grid->refresh();
        m_main->setCurrentWidget(m_gridArea);
        break;
    case MappingsPageState::MainArea::empty: {
        // The scope is read without a test here, so the state may report the empty area only while
        // a scope is set.
        const bool sequences = scope->kind() == MappingScope::Kind::sequences;
        m_emptyTitle->setText(sequences ? QStringLiteral("No sequences yet") : QStringLiteral("No mappings yet"));
        m_emptyCreate->setText(sequences ? QStringLiteral("Create First Sequence")
                                         : QStringLiteral("Create First Mapping"));
        m_main->setCurrentWidget(m_empty);
        break;
    }
    case MappingsPageState::MainArea::list:
        m_listPane->refresh();
        m_detailPane->refresh();
        m_main->setCurrentWidget(m_split);
        break;
    }

    const auto& saved = m_state.savedElsewhere();
    // The notice, its text and the button's title come from the same optional value; without one
    // the texts are emptied as well as hidden.
    m_savedElsewhere->setVisible(saved.has_value());
    ScreenReader::setSpokenText(m_savedElsewhereText, saved ? saved->text : QString());
    m_showSaved->setText(saved ? saved->showTitle : QString());

    // This label is part of the card's header, so the outcome is seen only while a card is open.
    // The error label below stands at the foot of the page and shows in every area.
    ScreenReader::setSpokenText(m_feedback, m_state.presetFeedback());
    m_feedback->setVisible(!m_state.presetFeedback().isEmpty());
    ScreenReader::setSpokenText(m_error, m_state.error());
    m_error->setVisible(!m_state.error().isEmpty());
}

// An existing picker is brought to the front rather than joined by a second one.
void ProductMappings::openPicker() {
    if (m_picker) {
        m_picker->raise();
        return;
    }
    m_picker = new WorkspacePicker(
        m_state.pickerVisibleIDs(), m_state.model().settings(),
        [this](const AutomationApp& app, const std::optional<WorkspacePreset>& preset) { m_state.addApp(app, preset); },
        [this] { m_state.addGeneral(); }, window());
    // Finished is raised whether the dialog is accepted or rejected, so the state learns of each
    // ending in one place.
    connect(m_picker, &QDialog::finished, this, [this] { m_state.showApps(false); });
    // open returns at once, so discovery starts with the dialog already up and does not hold back
    // its appearance.
    m_picker->open();
    m_picker->startDiscovery();
}

void ProductMappings::confirm(const QString& question, const QString& message, const QString& action,
                              std::function<void()> confirmed) {
    if (m_confirmation)
        m_confirmation->close();
    // The window is the parent, so the box belongs to the whole window and not to the page's
    // layout; m_confirmation lets the destructor find it.
    auto* box = new ProductMessageBox(QMessageBox::Warning, question, message, window());
    box->setObjectName(QStringLiteral("mappingsConfirmation"));
    box->setWindowTitle(action);
    auto* destructive = box->addButton(action, QMessageBox::DestructiveRole);
    destructive->setObjectName(QStringLiteral("confirmAction"));
    ProductStyle::setButtonRole(destructive, ProductStyle::ButtonRole::destructive);
    // A button of our own: the standard Cancel carries the style's stop icon, which reads as the dangerous choice.
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    // Return and Escape both lead to Cancel, so the destructive action needs a deliberate choice
    // of its own button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The clicked button is compared, because the result code of a box with added buttons does not
    // tell them apart reliably. The action runs first and dismissConfirmation after it, whichever
    // way the box was closed; the order matters, as both work on the same state.
    connect(box, &QMessageBox::finished, this, [this, box, destructive, confirmed = std::move(confirmed)] {
        if (box->clickedButton() == destructive)
            confirmed();
        m_state.dismissConfirmation();
    });
    m_confirmation = box;
    // Does not wait for the answer, so nothing after a call to confirm may assume that one was
    // given.
    box->open();
}
