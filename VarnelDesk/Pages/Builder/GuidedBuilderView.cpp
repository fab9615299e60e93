/*
 * Shows the builder's pages and turns clicks and edits into calls on one GuidedBuilderState, which
 * holds the choice, the search, the name and the feedback. The way back is a refresh: the state
 * signals a change, a refresh is requested, and refresh() copies the state into the page now due,
 * then opens the approval sheet or the menu question if the state asks for one. Results leave as
 * signals: a finished step, a script to review or a cancellation. The pages are built once, while
 * the app rows, the choice rows and the menus are remade when a key describing them changes.
 */
#include "Pages/Builder/GuidedBuilderView.hpp"

#include "Pages/Activity/ActivityRowView.hpp"
#include "Pages/Builder/AppIcon.hpp"
#include "Pages/Builder/BuilderParameterPage.hpp"
#include "Pages/Builder/BuilderWidgets.hpp"
#include "Pages/Builder/GeneratedScriptSheet.hpp"
#include "VarnelCore/Text.hpp"
#include "ViewKit/CardScrollArea.hpp"
#include "ViewKit/LinkButton.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/PlainTitle.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductMessageBox.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/RovingFocus.hpp"
#include "ViewKit/SymbolView.hpp"
#include "ViewKit/TabOrder.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

using Kind = Outcome::Kind;

// Also the size of the box around the default row's symbol and the least height of the header's
// name, so rows and headers line up with or without an application's icon.
constexpr int iconSize = 26;

// The application's icon at the rows' size; none for the Default app or a placeholder's invented location.
AppIcon* appIcon(const std::optional<AutomationApp>& app, QWidget* parent) {
    std::optional<QString> location;
    if (app && app->url.isLocalFile())
        location = app->url.toLocalFile();
    return new AppIcon(location, iconSize, parent);
}

// A full-width row of the browser or the choice card: flat, clickable anywhere, its content laid out inside.
class RowButton : public QPushButton {
public:
    // QPushButton measures its own text and icon and knows nothing of a layout placed inside it.
    // The row has neither, so its height is fixed here instead of being left to the size hint.
    explicit RowButton(QWidget* parent) : QPushButton(parent) {
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(34);
    }
    void setHighlighted(bool highlighted) {
        m_highlighted = highlighted;
        update();
    }

protected:
    // Replaces the button's own drawing, so the row is just this fill with the child widgets on
    // top. A highlighted row gets the full selection colour and a hovered one the same colour at
    // alpha 0.4; a row that is both keeps the full colour.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted || underMouse()) {
            QColor fill = ProductPalette::color(ProductPalette::selection, palette());
            if (!m_highlighted)
                fill.setAlphaF(0.4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(rect(), 7, 7);
        }
    }

private:
    bool m_highlighted = false;
};

// The row's content: an optional icon, a label and an optional trailing chevron.
void fillRow(RowButton* row, QWidget* icon, const QString& text, bool chevron) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    if (icon)
        layout->addWidget(icon);
    auto* label = new ProductLabel(text, row);
    // The label covers most of the row. Letting the mouse through it leaves hovering and clicks to
    // the button beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 1);
    if (chevron) {
        auto* symbol = new SymbolView(QStringLiteral("go-next"), 12, ProductSymbol::Tone::accent, row);
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(symbol);
    }
    // The button's own text stays empty, so a screen reader would have nothing to say without this
    // name.
    row->setAccessibleName(text);
}

// A sentence about a card's values, in the warning colour, inside that card.
std::pair<QWidget*, ProductLabel*> issueLine(QWidget* card) {
    // Callers need both parts: they show or hide the whole line, symbol included, and write the
    // sentence on the label. The line starts hidden and appears once a refresh finds an issue.
    auto* line = new QWidget(card);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SymbolView(QStringLiteral("dialog-warning"), 14, ProductSymbol::Tone::warning, line));
    auto* text = new ProductLabel(QString(), ProductFont::callout, line);
    text->setObjectName(QStringLiteral("validationMessage"));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    line->hide();
    return {line, text};
}

} // namespace

// The order of the steps matters. The state comes before the pages, because buildActionPage()
// passes it on to the parameter page, and the pages come before the refresh() that fills them. The
// options are moved from on the way, so nothing further down may read them.
GuidedBuilderView::GuidedBuilderView(VarnelModel& model, Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("guidedBuilder"));
    GuidedBuilderState::Inputs inputs;
    inputs.initial = std::move(options.initial);
    inputs.preferredBundleID = std::move(options.preferredBundleID);
    inputs.stepAddress = std::move(options.stepAddress);
    inputs.suggestStepAddress = std::move(options.suggestStepAddress);
    inputs.services = std::move(options.services);
    // The two callbacks below are kept outside this view, so they capture a guarded pointer and do
    // nothing if they are called once the view is gone.
    QPointer<GuidedBuilderView> self(this);
    inputs.saveStep = [self](const MappingRow& row) {
        if (self)
            emit self->stepFinished(row);
    };
    inputs.reviewScript = [self](const LocalAction& action) {
        if (self)
            emit self->reviewScriptRequested(action);
    };
    m_state = std::make_unique<GuidedBuilderState>(model, std::move(inputs));
    // A change only asks for a refresh here; the pages are not touched from inside the state's
    // signal.
    connect(m_state.get(), &GuidedBuilderState::changed, this, [this] { m_refresh.request(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    buildBrowser();
    buildActionPage();
    buildButtonRow(layout);
    refresh();
}

// Closing an open dialog rejects it, which emits finished() and runs the handlers connected below.
// They call into m_state, so this is done in the destructor's body, while the members still exist.
GuidedBuilderView::~GuidedBuilderView() {
    if (m_approvalSheet)
        m_approvalSheet->close();
    if (m_menuQuestion)
        m_menuQuestion->close();
}

// A show event comes again whenever the view is shown after being hidden, so open() can be called
// more than once on the same state.
void GuidedBuilderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_state->open();
}

// A key event climbs from the focused widget to its parents, so Escape arrives here if the control
// in use left it alone. Accepting it stops the climb, or a dialog around this view would also take
// it and close. Escape with a modifier goes the usual way.
void GuidedBuilderView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit cancelled();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A change between the light and the dark scheme also changes the key in refreshPicker(), so the
// refresh asked for here remakes the dividers in their new colour.
void GuidedBuilderView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::PaletteChange)
        m_refresh.request();
}

// Asks before flushing, so the pages are brought up to date even if no change of the state had
// asked for it.
void GuidedBuilderView::refreshNow() {
    m_refresh.request();
    m_refresh.flush();
}

// The state decides between three faces: the browser while browsing, the action page once there is
// an app, and otherwise no page at all, with the button row left alone. Test and Save go with the
// action page. The pages are filled before the focus is placed, since filling them can replace the
// very controls the focus should go to.
void GuidedBuilderView::refresh() {
    const auto app = m_state->app();
    if (m_state->browsing()) {
        m_pages->setCurrentWidget(m_browser);
        m_pages->setVisible(true);
        refreshBrowser();
    } else if (app) {
        m_pages->setCurrentWidget(m_actionPage);
        m_pages->setVisible(true);
        refreshActionPage();
    } else {
        m_pages->setVisible(false);
    }
    const bool acting = !m_state->browsing() && app;
    m_test->setVisible(acting);
    m_save->setVisible(acting);
    focusWhereTheUserGoesOn();
    // Another refresh can come while the sheet is open and the state still asks for it. The
    // pointer kept by showApprovalSheet() prevents a second sheet, and m_menuQuestion does the
    // same for the question below.
    if (m_state->showingApproval() && !m_approvalSheet)
        showApprovalSheet();
    if (m_state->confirmingMenuActivation() && !m_menuQuestion)
        showMenuQuestion();
}

// Moves the focus when the step changes or, within an action already chosen, when the outcome
// does. Going from one chosen action straight to another keeps Step::chosen but changes the
// outcome, so the focus still moves to the new fields. A refresh that changes neither leaves the
// focus where it is.
void GuidedBuilderView::focusWhereTheUserGoesOn() {
    // The control just used may have gone with its page; the focus goes to what comes next, not to whatever Qt finds
    // after it (Custom Script…).
    Step step = Step::none;
    if (m_state->browsing())
        step = Step::browsing;
    else if (m_state->app())
        step = m_state->outcome().is(Kind::choose) ? Step::choosing : Step::chosen;
    const Outcome outcome = m_state->outcome();
    if (step == m_step && (step != Step::chosen || outcome == m_focusedOutcome))
        return;
    // Both are noted now and not when the timer fires, so a second refresh in the same turn finds
    // nothing new and queues no second move.
    m_step = step;
    m_focusedOutcome = outcome;
    // Next turn: the fields a new page was given are shown by their layout by then.
    QTimer::singleShot(0, this, [this, step] {
        // The step may have changed again before this turn came. The refresh that changed it has
        // queued its own move, and this one gives way.
        if (step != m_step)
            return;
        // isVisibleTo() asks whether a control would show if this view did, so the search also
        // works while the view itself is still hidden.
        const auto firstShown = [this](const QWidget* container) -> QWidget* {
            for (QWidget* stop : TabOrder::stops(container))
                if (stop->isVisibleTo(this) && stop->isEnabled())
                    return stop;
            return nullptr;
        };
        QWidget* next = nullptr;
        switch (step) {
        case Step::browsing:
            next = m_search;
            break;
        case Step::choosing:
            // Rows from an earlier filling are not found, because clearLater() takes them from
            // their parent at once. The test on next keeps the first row that is shown.
            for (auto* row : m_choiceCard->findChildren<QWidget*>(QStringLiteral("choiceRow")))
                if (!next && row->isVisibleTo(this))
                    next = row;
            break;
        case Step::chosen:
            // An action may have no field that can take the focus; the name is then the next thing
            // to fill in.
            next = firstShown(m_parameters);
            if (!next)
                next = m_name;
            break;
        case Step::none:
            break;
        }
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    });
}

// ---- The application browser.

void GuidedBuilderView::buildBrowser() {
    m_browser = new QWidget(m_pages);
    m_browser->setObjectName(QStringLiteral("applicationBrowser"));
    auto* layout = new QVBoxLayout(m_browser);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(
        new SymbolView(QStringLiteral("system-search"), 14, ProductSymbol::Tone::secondary, m_browser));
    m_search = new QLineEdit(m_browser);
    m_search->setObjectName(QStringLiteral("appSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search installed apps"));
    m_search->setAccessibleName(QStringLiteral("Search installed apps"));
    m_search->setClearButtonEnabled(true);
    // textChanged also fires when refreshBrowser() writes the state's search into the field. That
    // hands the same text back to the state, and the comparison there keeps the two from calling
    // each other without end.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setSearch(text); });
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);

    m_finding = new QWidget(m_browser);
    m_finding->setObjectName(QStringLiteral("findingApps"));
    auto* findingLayout = new QHBoxLayout(m_finding);
    findingLayout->setContentsMargins(0, 0, 0, 0);
    findingLayout->addWidget(BuilderWidgets::busyIndicator(m_finding));
    findingLayout->addWidget(new ProductLabel(QStringLiteral("Finding apps…"), m_finding), 1);
    layout->addWidget(m_finding);

    auto* listCard = new ProductCard(ProductPalette::surface, m_browser);
    listCard->contentLayout()->setContentsMargins(6, 6, 6, 6);
    auto* scroll = new QScrollArea(listCard);
    // As a Tab stop of its own, the area would come between the search field and the rows.
    scroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    scroll->setObjectName(QStringLiteral("appList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    m_appFocus = new RovingFocus(this);
    m_appRows = new QVBoxLayout(rows);
    m_appRows->setContentsMargins(0, 0, 0, 0);
    m_appRows->setSpacing(2);
    scroll->setWidget(rows);
    // setWidget() fills the rows with the window colour; the card's surface shows through instead.
    rows->setAutoFillBackground(false);
    listCard->contentLayout()->addWidget(scroll);
    layout->addWidget(listCard, 1);

    m_returnToAction =
        BuilderWidgets::pushButton(QStringLiteral("Return to Action"), QStringLiteral("returnToAction"), m_browser);
    connect(m_returnToAction, &QPushButton::clicked, this, [this] { m_state->setBrowsing(false); });
    layout->addWidget(m_returnToAction, 0, Qt::AlignLeft);
    m_pages->addWidget(m_browser);
}

// Runs on each refresh while the browser shows, but remakes the rows only when their key differs.
// Remaking them every time would destroy the row that has the focus or is being clicked.
void GuidedBuilderView::refreshBrowser() {
    if (m_search->text() != m_state->search())
        m_search->setText(m_state->search());
    m_finding->setVisible(m_state->loading());
    m_returnToAction->setVisible(m_state->app().has_value());

    const auto apps = m_state->filtered();
    QString key = m_state->search().isEmpty() ? QStringLiteral("default|") : QStringLiteral("|");
    key += m_state->selection() ? m_state->selection()->toString() : QString();
    for (const auto& app : apps)
        key += QLatin1Char('|') + app.url.toString();
    if (key == m_rowsKey)
        return;
    m_rowsKey = key;
    // This also removes the stretch added at the end of the last filling, which would otherwise
    // pile up.
    BuilderWidgets::clearLater(m_appRows);
    QWidget* parent = m_appRows->parentWidget();
    QList<QAbstractButton*> rows;
    if (m_state->search().isEmpty()) {
        auto* row = new RowButton(parent);
        row->setObjectName(QStringLiteral("defaultAppRow"));
        auto* symbol = new QWidget(row);
        // The box is as large as an app's icon with the smaller symbol centred in it, so this
        // row's text starts where the others' does.
        symbol->setFixedSize(iconSize, iconSize);
        auto* centred = new QHBoxLayout(symbol);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addWidget(new SymbolView(QStringLiteral("document-open"), 16, ProductSymbol::Tone::accent, symbol), 0,
                           Qt::AlignCenter);
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        fillRow(row, symbol, QStringLiteral("Open a file or web address with the default app"), false);
        connect(row, &QPushButton::clicked, this, [this] { m_state->choose(GuidedBuilderState::generic()); });
        m_appRows->addWidget(row);
        rows.append(row);
    }
    for (const auto& app : apps) {
        auto* row = new RowButton(parent);
        row->setObjectName(QStringLiteral("appRow"));
        row->setProperty("bundleID", app.bundleID);
        fillRow(row, appIcon(app, row), app.name, false);
        // Without a selection the comparison is false for each app, and no row is highlighted.
        row->setHighlighted(m_state->selection() == app.url);
        // The app is captured by value, since the list it comes from ends with this function while
        // the row lives on.
        connect(row, &QPushButton::clicked, this, [this, app] { m_state->choose(app); });
        m_appRows->addWidget(row);
        rows.append(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    m_appRows->addStretch(1);
    // The rows are a list: one Tab stop between the search field and "Return to Action".
    m_appFocus->setButtons(rows);
    // Widgets made now stand last in Qt's focus order, behind controls built long before. Chaining
    // puts them back where they are seen.
    TabOrder::chain(m_search, QList<QWidget*>(rows.cbegin(), rows.cend()) << m_returnToAction);
}

// ---- The action page.

void GuidedBuilderView::buildActionPage() {
    // Both faces of the page are built here: the choice area and the scrolled column of cards.
    // Each has stretch 1 under the header and refreshPicker() shows one of them at a time, so the
    // one shown gets the whole space.
    m_actionPage = new QWidget(m_pages);
    m_actionPage->setObjectName(QStringLiteral("actionPage"));
    auto* layout = new QVBoxLayout(m_actionPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new ProductCard(ProductPalette::surface, m_actionPage);
    // With Maximum the header cannot grow beyond its size hint, and the spare height goes to the
    // area below.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* headerRow = new QHBoxLayout;
    m_headerIcon = appIcon(std::nullopt, header);
    headerRow->addWidget(m_headerIcon);
    m_headerName = new ProductLabel(QString(), ProductFont::headline, header);
    m_headerName->setObjectName(QStringLiteral("appName"));
    // The Default app shows no icon; its header keeps the height of one that does.
    m_headerName->setMinimumHeight(iconSize);
    headerRow->addWidget(m_headerName, 1);
    m_changeApplication = new LinkButton(QStringLiteral("Change Application"), header);
    m_changeApplication->setObjectName(QStringLiteral("changeApplication"));
    connect(m_changeApplication, &QPushButton::clicked, this, [this] { m_state->setBrowsing(true); });
    headerRow->addWidget(m_changeApplication);
    header->contentLayout()->addLayout(headerRow);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(m_actionPage);

    scroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(14);

    // The choice card while nothing is chosen, scrolling inside itself; else the compact menu over the chosen
    // action's cards.
    m_choiceCard = new ProductCard(ProductPalette::surface);
    m_choiceCard->setObjectName(QStringLiteral("choiceCard"));
    m_choiceCard->contentLayout()->addWidget(
        new ProductSectionHeading(QStringLiteral("Choose an Action"), QStringLiteral("system-run"), m_choiceCard));
    auto* choiceRows = new QWidget(m_choiceCard);
    m_choiceRows = new QVBoxLayout(choiceRows);
    m_choiceRows->setContentsMargins(0, 0, 0, 0);
    m_choiceRows->setSpacing(0);
    m_choiceCard->contentLayout()->addWidget(choiceRows);
    m_nativeCommands =
        BuilderWidgets::pushButton(QStringLiteral("Native Commands"), QStringLiteral("nativeCommands"), m_choiceCard);
    // The menu is attached empty. refreshPicker() gets it back through MenuButton::menu() and
    // fills it, as it does for Change Action.
    MenuButton::attach(m_nativeCommands, new QMenu(m_nativeCommands));
    m_choiceCard->contentLayout()->addWidget(m_nativeCommands, 0, Qt::AlignLeft);
    m_choiceArea = new CardScrollArea(m_choiceCard, m_actionPage);
    m_choiceArea->setObjectName(QStringLiteral("choiceArea"));
    layout->addWidget(m_choiceArea, 1);

    m_changeAction =
        BuilderWidgets::pushButton(QStringLiteral("Change Action"), QStringLiteral("changeAction"), column);
    MenuButton::attach(m_changeAction, new QMenu(m_changeAction));
    columnLayout->addWidget(m_changeAction, 0, Qt::AlignLeft);

    m_actionCard = new ProductCard(ProductPalette::surface, column);
    m_actionCard->setObjectName(QStringLiteral("actionCard"));
    m_actionCard->contentLayout()->setSpacing(8);
    m_actionTitle = new ProductLabel(QString(), ProductFont::headline, m_actionCard);
    m_actionTitle->setObjectName(QStringLiteral("actionTitle"));
    m_actionCard->contentLayout()->addWidget(m_actionTitle);
    // The page gets the same state by reference and is brought up to date through its refresh(),
    // called from refreshActionPage().
    m_parameters = new BuilderParameterPage(*m_state, m_actionCard);
    m_actionCard->contentLayout()->addWidget(m_parameters);
    m_bringForward = new ProductLabel(QString(), ProductFont::caption, m_actionCard);
    m_bringForward->setObjectName(QStringLiteral("bringForwardNote"));
    m_bringForward->setColour(ProductPalette::secondary);
    m_actionCard->contentLayout()->addWidget(m_bringForward);
    std::tie(m_parameterIssue, m_parameterIssueText) = issueLine(m_actionCard);
    m_actionCard->contentLayout()->addWidget(m_parameterIssue);
    columnLayout->addWidget(m_actionCard);

    m_nameCard = new ProductCard(ProductPalette::surface, column);
    m_nameCard->setObjectName(QStringLiteral("nameCard"));
    m_nameCard->contentLayout()->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new ProductLabel(QStringLiteral("Action name"), m_nameCard);
    nameRow->addWidget(nameLabel);
    m_name = new QLineEdit(m_nameCard);
    nameLabel->setBuddy(m_name);
    m_name->setObjectName(QStringLiteral("actionName"));
    m_name->setPlaceholderText(QStringLiteral("Mapping name"));
    // textEdited reports typing but not setText(). A name written here by refreshActionPage() is
    // therefore not taken for the user's own edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->editName(text); });
    nameRow->addWidget(m_name, 1);
    m_nameCard->contentLayout()->addLayout(nameRow);
    m_addressRow = new QWidget(m_nameCard);
    auto* addressLayout = new QHBoxLayout(m_addressRow);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->addWidget(new ProductLabel(QStringLiteral("Suggested OSC address"), m_addressRow));
    m_address = new ProductLabel(QString(), m_addressRow);
    m_address->setObjectName(QStringLiteral("suggestedAddress"));
    m_address->setFont(ProductFont::monospaced(12));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressLayout->addWidget(m_address, 1);
    m_nameCard->contentLayout()->addWidget(m_addressRow);
    std::tie(m_nameIssue, m_nameIssueText) = issueLine(m_nameCard);
    m_nameCard->contentLayout()->addWidget(m_nameIssue);
    columnLayout->addWidget(m_nameCard);
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    // Kept so that refreshPicker() can hide the cards together with the area that scrolls them.
    m_actionScroll = scroll;
    layout->addWidget(scroll, 1);

    m_feedback = new ProductLabel(QString(), ProductFont::callout, m_actionPage);
    m_feedback->setObjectName(QStringLiteral("builderFeedback"));
    m_feedback->setWordWrap(true);
    m_feedback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_feedback);
    // The test's own log line, drawn as the Activity page draws it.
    m_feedbackLine = new ActivityRowView(LogEntry{}, m_actionPage);
    m_feedbackLine->setObjectName(QStringLiteral("builderFeedbackLine"));
    m_feedbackLine->hide();
    layout->addWidget(m_feedbackLine);

    m_pages->addWidget(m_actionPage);
}

// The row lies outside the stacked pages, so the same Cancel serves the browser and the action
// page, while refresh() hides the other two where they have no use.
void GuidedBuilderView::buildButtonRow(QVBoxLayout* layout) {
    // One row at the bottom in the desktop's order: what leads elsewhere on the left, then Cancel, Test and the
    // default, Save, on the right.
    m_buttons = new QHBoxLayout;
    // The stretch comes first and pushes the buttons to the right. addLeadingButton() inserts at
    // index 0, before the stretch, which is what puts its button on the left.
    m_buttons->addStretch(1);
    m_cancel = BuilderWidgets::pushButton(QStringLiteral("Cancel"), QStringLiteral("cancelBuilder"), this);
    connect(m_cancel, &QPushButton::clicked, this, &GuidedBuilderView::cancelled);
    m_test = BuilderWidgets::pushButton(QStringLiteral("Test Action"), QStringLiteral("testAction"), this);
    m_save = new ProminentButton(QStringLiteral("Save Action"), this);
    m_save->setObjectName(QStringLiteral("saveAction"));
    // Return in a field saves; the button is hidden, and so passed over, while the browser shows.
    m_save->setDefault(true);
    // Test and Save take the same way through run(); the flag is true for a test and false for
    // saving.
    connect(m_test, &QPushButton::clicked, this, [this] { m_state->run(true); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_state->run(false); });
    m_buttons->addWidget(m_cancel);
    m_buttons->addWidget(m_test);
    m_buttons->addWidget(m_save);
    layout->addLayout(m_buttons);
}

// Needs the row made by buildButtonRow(). Each button goes in at the very front, so of two added
// in turn the second stands leftmost.
void GuidedBuilderView::addLeadingButton(QAbstractButton* button) {
    m_buttons->insertWidget(0, button);
    // Made after the row it leads, it would be reached after Save: Tab reads the row left to right.
    TabOrder::chain(button, {m_cancel, m_test, m_save});
}

// Needs an app in the state, since the optional is read without a check; refresh() makes sure of
// it. The picker is refreshed first because it may replace the rows and menu entries that the
// ticks and the Tab order set further down rely on.
void GuidedBuilderView::refreshActionPage() {
    const auto app = *m_state->app();
    m_headerIcon->setVisible(!app.bundleID.isEmpty());
    m_headerIcon->setLocation(app.url.isLocalFile() ? std::optional(app.url.toLocalFile()) : std::nullopt);
    m_headerName->setText(app.name);
    refreshPicker(app);
    // Called every time, because refreshPicker() returns early on an unchanged key and the chosen
    // action is not part of that key.
    markCurrentChoice();

    const bool chosen = !m_state->outcome().is(Kind::choose);
    m_actionCard->setVisible(chosen);
    m_nameCard->setVisible(chosen);
    if (chosen) {
        m_actionTitle->setText(m_state->outcomeLabel());
        m_parameters->refresh();
        const auto note = m_state->bringForwardNote();
        m_bringForward->setVisible(note.has_value());
        m_bringForward->setText(note.value_or(QString()));
        // setText() moves the cursor to the end. Writing the name on each refresh would make it
        // jump while someone types in the middle of a word.
        if (m_name->text() != m_state->name())
            m_name->setText(m_state->name());
        // The row is shown if the view was given a function that suggests addresses.
        m_addressRow->setVisible(static_cast<bool>(m_state->inputs().suggestStepAddress));
        m_address->setText(m_state->address());
    }
    // Comes after the picker and the parameter page, as either may just have made new controls.
    orderActionPage();
    const auto message = m_state->validationMessage();
    // An issue with the parameters and the one to show now are asked for separately. If there is
    // an issue but none to show yet, both warning lines stay hidden: the first has nothing to say,
    // and the second is kept for messages that have no parameter issue behind them. The buttons
    // still follow canRun() alone.
    const auto parameterIssue = m_state->parameterIssue();
    const auto shownIssue = m_state->shownParameterIssue();
    m_parameterIssue->setVisible(chosen && shownIssue.has_value());
    m_parameterIssueText->setText(shownIssue.value_or(QString()));
    m_nameIssue->setVisible(chosen && message.has_value() && !parameterIssue);
    m_nameIssueText->setText(parameterIssue ? QString() : message.value_or(QString()));
    // The limit is on the UTF-8 length, where "e" counts 1 and "é" counts 2, so an accented name
    // reaches it with fewer letters. A name exactly at the limit is not marked.
    ProductStyle::setInvalid(m_name, Text::utf8Length(m_state->name()) > GuidedBuilderState::nameBytes);
    m_test->setEnabled(m_state->canRun());
    m_save->setEnabled(m_state->canRun());
    refreshFeedback();
}

void GuidedBuilderView::orderActionPage() {
    // The choice rows and the parameter fields are made as the application and the action are chosen, after the
    // name field and the buttons: Tab still reads the page from the top.
    QWidget* last = TabOrder::chain(m_changeApplication, TabOrder::stops(m_choiceCard));
    // Goes on from the widget where the chain above ended, so the calls join into one order:
    // Change Application, the choices, Change Action, the parameter fields and the name.
    last = TabOrder::chain(last, QList<QWidget*>{m_changeAction} + TabOrder::stops(m_parameters));
    TabOrder::chain(last, {m_name});
}

// Adds an entry that selects the choice and notes the pair in m_changeChoices, from which
// markCurrentChoice() later sets the ticks.
void GuidedBuilderView::addChoice(QMenu* menu, const QString& label, const Outcome& choice, const AutomationApp& app) {
    QAction* action = menu->addAction(plainTitle(label));
    // One of them is the action being made; a reader hears it as checked.
    action->setCheckable(true);
    action->setChecked(choice == m_state->outcome());
    m_changeChoices.emplace_back(action, choice);
    // triggered is emitted for a user's click but not by setChecked(), so the ticks can be set
    // without selecting anything.
    connect(action, &QAction::triggered, this, [this, choice, app] { m_state->select(choice, app); });
}

// Clicking a checkable entry flips its tick by itself, which would untick the current action if it
// were picked again. Setting each tick from the state puts that right at the next refresh.
void GuidedBuilderView::markCurrentChoice() {
    for (const auto& [action, choice] : m_changeChoices)
        action->setChecked(choice == m_state->outcome());
}

// The first three lines swap the choice area and the cards on each call. What follows remakes the
// choice rows and both menus, and only when the key has changed. The chosen action is left out of
// the key, so choosing does not by itself replace the row whose click is still being handled.
void GuidedBuilderView::refreshPicker(const AutomationApp& app) {
    const bool choosing = m_state->outcome().is(Kind::choose);
    m_choiceArea->setVisible(choosing);
    m_actionScroll->setVisible(!choosing);
    m_changeAction->setVisible(!choosing);
    // The scheme is part of the key: the dividers take their colour when they are made.
    QString key = app.url.toString() + (ProductPalette::isDark(palette()) ? QStringLiteral("|dark") : QString());
    for (const auto& command : m_state->appCommands())
        key += QLatin1Char('|') + command.id;
    const auto choices = m_state->offeredChoices(app);
    key += QStringLiteral("|%1").arg(choices.size());
    if (key == m_pickerKey)
        return;
    m_pickerKey = key;

    BuilderWidgets::clearLater(m_choiceRows);
    QMenu* changeMenu = MenuButton::menu(m_changeAction);
    QMenu* nativeMenu = MenuButton::menu(m_nativeCommands);
    // Clearing the menu deletes the entries it owns. The list below points at them, so the two
    // must be emptied together or markCurrentChoice() would reach deleted actions.
    changeMenu->clear();
    m_changeChoices.clear();
    nativeMenu->clear();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const auto choice = choices[i];
        const QString label = choice.label(m_state->appCommands());
        // A divider goes before each row but the first, so three choices get two dividers and none
        // stands at an edge.
        if (i > 0) {
            auto* divider = new QWidget(m_choiceRows->parentWidget());
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette line = divider->palette();
            line.setColor(QPalette::Window, ProductPalette::color(ProductPalette::border, palette()));
            divider->setPalette(line);
            m_choiceRows->addWidget(divider);
        }
        auto* row = new RowButton(m_choiceRows->parentWidget());
        // focusWhereTheUserGoesOn() finds the rows by this name; under another one the focus would
        // not move to them.
        row->setObjectName(QStringLiteral("choiceRow"));
        fillRow(row, nullptr, label, true);
        // Copies of the choice and the app go with the row, which outlives this call and its local
        // list.
        connect(row, &QPushButton::clicked, this, [this, choice, app] { m_state->select(choice, app); });
        m_choiceRows->addWidget(row);
        addChoice(changeMenu, label, choice, app);
    }
    const auto& commands = m_state->appCommands();
    // An app without commands gets neither the button on the choice card nor the section heading
    // in the change menu.
    m_nativeCommands->setVisible(!commands.isEmpty());
    if (!commands.isEmpty())
        changeMenu->addSection(QStringLiteral("Native commands"));
    for (const auto& command : commands) {
        const Outcome choice = Outcome::native(command.id);
        const QString label = choice.label(commands);
        // These entries have no tick, because this menu hangs from the choice card, which shows
        // while nothing is chosen. The same command goes into the change menu too, where it can be
        // the current one.
        nativeMenu->addAction(plainTitle(label), this, [this, choice, app] { m_state->select(choice, app); });
        addChoice(changeMenu, label, choice, app);
    }
}

// A log line takes precedence over plain text: with a line the text stays hidden even if it is not
// empty, and with neither both are hidden. The row's entry is written only when there is one.
void GuidedBuilderView::refreshFeedback() {
    const auto line = m_state->feedbackLine();
    if (line)
        m_feedbackLine->setEntry(*line);
    m_feedbackLine->setVisible(line.has_value());
    m_feedback->setText(m_state->feedback());
    m_feedback->setVisible(!line && !m_state->feedback().isEmpty());
}

// ---- Sheets.

void GuidedBuilderView::showApprovalSheet() {
    const auto& approval = m_state->approval();
    // With nothing to approve the request is withdrawn; otherwise each refresh would find it still
    // standing and come back here.
    if (!approval) {
        m_state->dismissApproval();
        return;
    }
    auto* sheet = new GeneratedScriptSheet(approval->action, approval->test, this);
    m_approvalSheet = sheet;
    QPointer<GuidedBuilderView> self(this);
    connect(sheet, &QDialog::finished, this, [self](int result) {
        if (!self)
            return;
        // Escape and closing the window end as Rejected, so anything other than the approve button
        // drops the approval.
        if (result == QDialog::Accepted)
            self->m_state->approve();
        else
            self->m_state->dismissApproval();
    });
    // open() returns at once and the answer comes through finished(), so the refresh() that led
    // here is not held up by the dialog.
    sheet->open();
}

void GuidedBuilderView::showMenuQuestion() {
    // There may be no target; the sentence below then speaks of "the app" instead of giving a
    // name.
    const auto& target = m_state->menuTarget();
    const QString title = QStringLiteral("Open the app to read its menus?");
    auto* question = new ProductMessageBox(QMessageBox::Question, title,
                                           QStringLiteral("Reading the menu may need to launch or bring ") +
                                               (target ? target->name : QStringLiteral("the app")) +
                                               QStringLiteral(" to the front. This can affect ZEDI’s display."),
                                           this);
    question->setObjectName(QStringLiteral("menuActivationQuestion"));
    // The question is the box's own first line; the title bar, which a window manager cuts, says it in two words.
    question->setWindowTitle(QStringLiteral("Read Menus?"));
    auto* open = question->addButton(QStringLiteral("Open and Read Menus"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("openAndReadMenus"));
    auto* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Escape and the window's close button now count as Cancel, so they cannot start the reading.
    question->setEscapeButton(cancel);
    question->setDefaultButton(static_cast<QPushButton*>(nullptr));
    m_menuQuestion = question;
    QPointer<GuidedBuilderView> self(this);
    connect(question, &QMessageBox::finished, this, [self, question, open] {
        if (!self)
            return;
        // The clicked button is compared and not the result code, since a message box with buttons
        // of its own returns a code without a defined meaning.
        if (question->clickedButton() == open)
            self->m_state->confirmMenuActivation();
        else
            self->m_state->cancelMenuActivation();
    });
    question->open();
}
