/*
 * Lays out the overview page as a scrolling column of cards and keeps them in step with the model
 * and the permissions. Signals do not touch the widgets: each asks m_refresh for a kind of change,
 * and refresh() updates just the cards that depend on the kinds collected. Showing the page
 * flushes those requests at once, so it appears filled in. What the cards say is worked out by
 * OverviewState and m_state, which also remembers the missing applications, the expanded list and
 * the open sheets. Links and attention rows lead out through m_open and m_showMapping or open a
 * sheet.
 */
#include "Pages/Overview/ProductOverview.hpp"

#include "Pages/Activity/CueActivityRowView.hpp"
#include "Pages/Overview/AttentionList.hpp"
#include "Pages/Overview/ConnectionGuide.hpp"
#include "Pages/Overview/ReceiverCard.hpp"
#include "Pages/Overview/ScriptReviewSheet.hpp"
#include "Pages/Overview/StartupNoticeBox.hpp"
#include "Pages/Overview/State/AttentionListModel.hpp"
#include "Pages/Overview/State/StartupNotice.hpp"

#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductColumns.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/StatusSymbol.hpp"
#include "ViewKit/SymbolView.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int maximumContentWidth = 1010;

// The name is the widget's object name, given as a Latin-1 literal; it is not shown to the user.
QPushButton* linkButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = new LinkButton(title, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

ProductSymbol::Tone toneOf(OverviewState::Standing standing) {
    switch (standing) {
    case OverviewState::Standing::good:
        return ProductSymbol::Tone::success;
    case OverviewState::Standing::attention:
        return ProductSymbol::Tone::warning;
    case OverviewState::Standing::problem:
        return ProductSymbol::Tone::error;
    // Unknown leaves the switch and gets the neutral tone. There is no default case, so a compiler
    // that checks enum switches can point out a standing added later.
    case OverviewState::Standing::unknown:
        break;
    }
    return ProductSymbol::Tone::secondary;
}

void showStanding(SymbolView* symbol, OverviewState::Standing standing) {
    // Symbol and colour both come from the one tone, so they cannot contradict each other.
    const ProductSymbol::Tone tone = toneOf(standing);
    symbol->setSymbol(StatusSymbol::name(tone));
    symbol->setTone(tone);
}

// Adds a line with the label on the left and a number on the right, and returns the number's label
// for refresh to fill. The "0" stands only until then.
ProductLabel* countLine(QVBoxLayout* layout, QWidget* parent, const QString& label, const char* name) {
    auto* line = new QHBoxLayout;
    line->addWidget(new ProductLabel(label, parent));
    line->addStretch(1);
    auto* value = new ProductLabel(QStringLiteral("0"), ProductFont::headline, parent);
    value->setObjectName(QLatin1String(name));
    line->addWidget(value);
    layout->addLayout(line);
    return value;
}

} // namespace

// Both callbacks are called later without a test for emptiness, so the caller must pass real
// functions. The model and the permissions are used for as long as the page lives and must outlast
// it.
ProductOverview::ProductOverview(VarnelModel& model, ProductPermissions& permissions,
                                 std::function<void(ProductSection)> open, std::function<void(QUuid)> showMapping,
                                 QWidget* parent)
    : QWidget(parent), m_model(model), m_permissions(permissions), m_open(std::move(open)),
      m_showMapping(std::move(showMapping)) {
    setObjectName(QStringLiteral("productOverview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    scroll->setObjectName(QStringLiteral("overviewScroll"));
    // The canvas follows the viewport's width, so the horizontal scroll bar can stay off and only
    // the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* canvas = new QWidget(scroll);
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(22, 22, 22, 22);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(maximumContentWidth);
    // The column grows to its maximum width, then stays centred.
    centring->addStretch(1);
    // The stretch of 1000 against 1 and 1 gives the column nearly all the width until its maximum
    // stops it. A canvas 1400 wide has 1356 inside its margins: the column takes 1010 and about
    // 173 is left on each side.
    centring->addWidget(content, 1000);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Keeps the content at least as large as its layout needs, so a short window scrolls the
    // cards.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(canvas);
    scroll->viewport()->setAutoFillBackground(false);

    column->addWidget(new ProductHeading(QStringLiteral("Overview"), QString(),
                                         QString::fromLatin1(ProductSymbol::radioWaves), content));

    m_receiver = new ReceiverCard(m_model, content);
    connect(m_receiver, &ReceiverCard::guideRequested, this, &ProductOverview::openGuide);
    column->addWidget(m_receiver);

    m_attention = new ProductCard(ProductPalette::attentionWash, content);
    m_attention->setObjectName(QStringLiteral("attentionCard"));
    auto* attentionHeading = new QHBoxLayout;
    attentionHeading->addWidget(
        new SymbolView(QStringLiteral("dialog-warning"), 15, ProductSymbol::Tone::warning, m_attention));
    auto* attentionTitle = new ProductLabel(QStringLiteral("Attention Required"), ProductFont::headline, m_attention);
    attentionTitle->setColour(ProductPalette::warning);
    attentionHeading->addWidget(attentionTitle);
    attentionHeading->addStretch(1);
    m_attention->contentLayout()->addLayout(attentionHeading);
    m_attentionModel = new AttentionListModel(this);
    m_attentionList = new AttentionList(m_attentionModel, m_attention);
    // The row number refers to the rows listed at this moment, the same ones runAttentionAction
    // reads from the model.
    connect(m_attentionList, &AttentionList::buttonClicked, this,
            [this](const QModelIndex& index) { runAttentionAction(index.row()); });
    m_attention->contentLayout()->addWidget(m_attentionList);
    m_attentionToggle = linkButton(QString(), "attentionToggle", m_attention);
    connect(m_attentionToggle, &QPushButton::clicked, this, [this] {
        m_state.setShowsAllAttention(!m_state.showsAllAttention());
        // Nothing in the settings changed, but this kind of change recomputes the attention rows
        // and the toggle's title. The application lookup is not repeated, as the targets are the
        // same.
        m_refresh.request(Change::settings);
    });
    m_attention->contentLayout()->addWidget(m_attentionToggle, 0, Qt::AlignLeft);
    column->addWidget(m_attention);

    auto* readiness = new ProductCard(ProductPalette::surface, content);
    readiness->setObjectName(QStringLiteral("readinessCard"));
    readiness->contentLayout()->addWidget(
        new ProductSectionHeading(QStringLiteral("Cue Readiness"), QStringLiteral("view-grid"), readiness));
    m_enabledCount =
        countLine(readiness->contentLayout(), readiness, QStringLiteral("Enabled mappings"), "enabledCount");
    m_waitingCount =
        countLine(readiness->contentLayout(), readiness, QStringLiteral("Awaiting approval"), "waitingCount");
    m_blockedCount =
        countLine(readiness->contentLayout(), readiness, QStringLiteral("Blocked mappings"), "blockedCount");
    auto* openMappings = linkButton(QStringLiteral("Open Mappings"), "openMappings", readiness);
    connect(openMappings, &QPushButton::clicked, this, [this] { m_open(ProductSection::mappings); });
    readiness->contentLayout()->addWidget(openMappings);

    auto* permissionTile = new ProductCard(ProductPalette::surface, content);
    permissionTile->setObjectName(QStringLiteral("permissionTile"));
    permissionTile->contentLayout()->addWidget(
        new ProductSectionHeading(QStringLiteral("Permissions"), QStringLiteral("security-high"), permissionTile));
    // Each line leads with the symbol of how it stands, in the colour of that standing.
    const auto statusLine = [permissionTile](SymbolView*& symbol, ProductLabel*& text, const char* name) {
        auto* line = new QHBoxLayout;
        line->setSpacing(7);
        symbol = new SymbolView(QString(), 14, ProductSymbol::Tone::secondary, permissionTile);
        line->addWidget(symbol);
        text = new ProductLabel({}, permissionTile);
        text->setObjectName(QLatin1String(name));
        // A status line wraps within its card: its length never decides whether the cards sit side by side.
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(text, 1);
        permissionTile->contentLayout()->addLayout(line);
    };
    statusLine(m_accessibilityIcon, m_accessibility, "accessibilityLabel");
    statusLine(m_keyboardIcon, m_keyboard, "keyboardLabel");
    statusLine(m_automationIcon, m_automation, "automationLabel");
    auto* managePermissions = linkButton(QStringLiteral("Manage Permissions"), "managePermissions", permissionTile);
    connect(managePermissions, &QPushButton::clicked, this, [this] { m_open(ProductSection::settings); });
    permissionTile->contentLayout()->addWidget(managePermissions);
    auto* columns = new ProductColumns(readiness, permissionTile, content);
    // Cards never shrink below their content: the page scrolls instead.
    QSizePolicy fixedHeight(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The status lines wrap, so the height of the cards depends on their width and the layout has
    // to ask for it.
    fixedHeight.setHeightForWidth(true);
    columns->setSizePolicy(fixedHeight);
    column->addWidget(columns);

    auto* recent = new ProductCard(ProductPalette::surface, content);
    recent->setObjectName(QStringLiteral("recentCard"));
    auto* recentHeading = new QHBoxLayout;
    recentHeading->addWidget(
        new ProductSectionHeading(QStringLiteral("Recent OSC Activity"), symbolName(ProductSection::activity), recent));
    recentHeading->addStretch(1);
    auto* viewActivity = linkButton(QStringLiteral("View Activity"), "viewActivity", recent);
    connect(viewActivity, &QPushButton::clicked, this, [this] { m_open(ProductSection::activity); });
    recentHeading->addWidget(viewActivity);
    recent->contentLayout()->addLayout(recentHeading);
    m_recentEmpty = new ProductLabel(QStringLiteral("No incoming OSC cues yet."), recent);
    m_recentEmpty->setObjectName(QStringLiteral("recentEmpty"));
    m_recentEmpty->setColour(ProductPalette::secondary);
    recent->contentLayout()->addWidget(m_recentEmpty);
    // Starts empty; showRecent adds rows as cues come in.
    m_recentRows = new QVBoxLayout;
    m_recentRows->setSpacing(0);
    recent->contentLayout()->addLayout(m_recentRows);
    column->addWidget(recent);
    column->addStretch(1);

    // Ties a signal to a kind of change. The inner lambda takes no arguments, so signals with
    // different parameters can share it, and several signals of one kind lead to the same part of
    // refresh().
    const auto on = [this](auto* sender, auto signal, Change change) {
        connect(sender, signal, this, [this, change] { m_refresh.request(change); });
    };
    on(&m_model, &VarnelModel::listenerChanged, Change::receiver);
    on(&m_model, &VarnelModel::receiverErrorChanged, Change::receiver);
    on(&m_model, &VarnelModel::settingsChanged, Change::settings);
    on(&m_model, &VarnelModel::cuesChanged, Change::cues);
    on(&m_permissions, &ProductPermissions::accessibilityChanged, Change::permissions);
    on(&m_permissions, &ProductPermissions::accessibilityCheckedChanged, Change::permissions);
    on(&m_permissions, &ProductPermissions::accessibilityAvailableChanged, Change::permissions);
    on(&m_permissions, &ProductPermissions::statusesChanged, Change::permissions);
    // This comes from a subscription and not a Qt signal, so there is no context object to end it;
    // the result is held in a member.
    m_keyboardChanges =
        platform().syntheticKeyboard().accessChanged().subscribe([this] { m_refresh.request(Change::permissions); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Permissions may have been changed in another application in the meantime. A hidden page
        // skips this, because showEvent refreshes them anyway.
        if (state == Qt::ApplicationActive && isVisible())
            m_permissions.refresh();
    });
    m_refresh.request(); // filled in when first shown, once the missing applications are known
}

void ProductOverview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Permissions are refreshed and m_detected is cleared before the flush, since refresh() reads
    // both.
    m_permissions.refresh();
    m_detected = false; // each showing looks the applications up again
    // Drawn complete in the first frame it is shown in.
    m_refresh.request(Change::shown);
    m_refresh.flush();
}

OverviewState::Permissions ProductOverview::permissionsNow() const {
    // The values are matched to the fields by position, so their order must follow the struct.
    // refresh() takes this once and passes the same snapshot to the counts and the status lines.
    return {m_permissions.accessibility(), m_permissions.isAccessibilityChecked(), m_permissions.statuses(),
            m_permissions.isAccessibilityAvailable(), KeyboardControl::of(platform().syntheticKeyboard())};
}

void ProductOverview::refreshNow() {
    // Carries out the requested changes now instead of waiting for their turn.
    m_refresh.flush();
}

void ProductOverview::detectMissingTargets() {
    // The lookup is skipped while the set of targets stays the same, so changing only the port,
    // for example, does not search the applications again. m_detected is separate because an empty
    // set is a valid result too: it tells "looked up, no targets" from "not looked up yet".
    const auto targets = OverviewState::targetIDs(m_model.settings());
    if (m_detected && targets == m_detectedTargets)
        return;
    m_detected = true;
    m_detectedTargets = targets;
    m_state.setMissingTargets(OverviewState::findMissingTargets(targets, platform().applications()));
}

void ProductOverview::refresh(CoalescedRefresh<Change>::Changes changes) {
    const auto& settings = m_model.settings();
    const auto permissions = permissionsNow();
    // The missing applications follow the rows' targets while the page is shown.
    bool missingChanged = false;
    if (changes.testAnyFlags({Change::shown, Change::settings}) && isVisible()) {
        // A copy, taken before detectMissingTargets replaces the set, so the two can be compared.
        // This block comes first because the readiness below depends on the missing targets. A
        // page that is not visible skips it, and the next showing catches up.
        const auto missing = m_state.missingTargets();
        detectMissingTargets();
        missingChanged = m_state.missingTargets() != missing;
    }
    if (changes.testAnyFlags({Change::receiver, Change::settings}))
        m_receiver->refresh();

    // A plain showing recomputes this card and the counts only if the missing applications turned
    // out different; otherwise the values already shown still hold.
    if (missingChanged || changes.testAnyFlags({Change::settings, Change::permissions})) {
        const auto readiness = m_state.readiness(settings, permissions, m_model.notLoadedAtStart());
        // The model gets only the rows to be listed, while the card's visibility and the toggle go
        // by the full list. A shortened list therefore still offers its toggle.
        m_attentionModel->setRows(m_state.listedAttention(readiness.attention));
        m_attention->setVisible(!readiness.attention.isEmpty());
        // No title means there is nothing to expand or collapse, and the toggle is hidden.
        const auto toggle = m_state.attentionToggleTitle(readiness.attention);
        m_attentionToggle->setText(toggle.value_or(QString()));
        m_attentionToggle->setVisible(toggle.has_value());
        m_enabledCount->setText(QString::number(readiness.enabled));
        m_waitingCount->setText(QString::number(readiness.waiting));
        m_blockedCount->setText(QString::number(readiness.blocked));
    }

    if (changes.testFlag(Change::permissions)) {
        m_accessibility->setText(OverviewState::accessibilityLabel(permissions));
        showStanding(m_accessibilityIcon, OverviewState::accessibilityStanding(permissions));
        m_automation->setText(OverviewState::automationLine(m_permissions.summary()));
        showStanding(m_automationIcon, OverviewState::automationStanding(permissions));
        // Without a label the keyboard line does not apply, so text and symbol are hidden
        // together; hiding one alone would leave a stray symbol or an unmarked text.
        const auto keyboard = OverviewState::keyboardLabel(permissions);
        m_keyboard->setText(keyboard.value_or(QString()));
        m_keyboard->setVisible(keyboard.has_value());
        m_keyboardIcon->setVisible(keyboard.has_value());
        showStanding(m_keyboardIcon, OverviewState::keyboardStanding(permissions));
    }
    if (changes.testFlag(Change::cues))
        showRecent();
}

void ProductOverview::runAttentionAction(int row) {
    // The row must be one the model lists now. A reviewScript entry has to carry a script and a
    // viewMapping entry a mapping ID, because both are dereferenced below.
    const auto& entry = m_attentionModel->row(row);
    using Action = OverviewState::AttentionRow::Action;
    switch (entry.action) {
    case Action::reviewScript:
        openReview(*entry.script); // the copy as shown now
        break;
    case Action::managePermissions:
        m_open(ProductSection::settings);
        break;
    case Action::viewMapping:
        m_showMapping(*entry.mappingID);
        break;
    case Action::showNotLoaded:
        // The notice is built afresh from the model at the click; if there is none, nothing opens.
        if (const auto notice = StartupNotice::of(m_model.notLoadedAtStart()))
            openStartupNotice(*notice, this);
        break;
    }
}

void ProductOverview::showRecent() {
    // Five rows at most, each showing the cue in its place: a new cue changes their values, never the rows, and a
    // cue's new status redraws its row alone.
    const auto recent = OverviewState::recent(m_model.cues());
    // Rows are added up to the number of cues and are not removed again. Two cues make two rows, a
    // third adds one, and if the list is then emptied all three are hidden and the "No incoming
    // OSC cues yet." line appears.
    while (m_recentSlots.size() < recent.size()) {
        auto* row = new CueActivityRowView(recent[m_recentSlots.size()], this);
        row->setObjectName(QStringLiteral("recentCue"));
        m_recentRows->addWidget(row);
        m_recentSlots.append(row);
    }
    for (qsizetype i = 0; i < m_recentSlots.size(); ++i) {
        // The length test comes first because there may be more rows than cues, and the comparison
        // spares rows whose cue is unchanged.
        if (i < recent.size() && m_recentSlots[i]->cue() != recent[i])
            m_recentSlots[i]->setCue(recent[i]);
        m_recentSlots[i]->setVisible(i < recent.size());
    }
    m_recentEmpty->setVisible(recent.isEmpty());
}

void ProductOverview::openGuide() {
    // One guide at a time: a second request brings the open one forward. The test relies on
    // m_guide becoming null once the sheet has deleted itself.
    if (m_guide) {
        m_guide->raise();
        return;
    }
    m_state.setShowsGuide(true);
    m_guide = new ConnectionGuide(m_model, this);
    connect(m_guide, &QDialog::finished, this, [this] { m_state.setShowsGuide(false); });
    // open() returns at once, so the state is reset from the finished signal and not after this
    // call.
    m_guide->open();
}

void ProductOverview::openReview(const LocalAction& script) {
    // A sheet already open keeps the script it was opened with; the one passed here is not used
    // then.
    if (m_review) {
        m_review->raise();
        return;
    }
    // The script goes into m_state first, because the sheet is given the state and not the script.
    m_state.openReview(script);
    m_review = new ScriptReviewSheet(m_model, m_state, this);
    connect(m_review, &QDialog::finished, this, [this] {
        m_state.closeReview();
        // A review can change what needs attention, so the rows and counts are worked out again
        // once the sheet is finished, however it was closed.
        m_refresh.request(Change::settings);
    });
    m_review->open();
}
