/*
 * Builds the Settings page as a scrolled column of cards and keeps it in step with m_state, which
 * holds the values, the error texts and what may be changed. The constructor makes the widgets
 * once, many of them empty, and a first refresh() fills them. After that, clicks and edits go into
 * m_state, its signals come back as requests to m_refresh that name what changed, and refresh()
 * writes the state into the widgets. Appearance makes the same round trip through the shared
 * ProductTheme. Writing into a control must not count as input, which decides the signals
 * connected here.
 */
#include "Pages/Settings/ProductSettings.hpp"

#include "ViewKit/BrandTile.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductColumns.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductMessageBox.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/ProductTheme.hpp"
#include "ViewKit/ScreenReader.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/State/VarnelRelease.hpp"
#include "ViewKit/StatusSymbol.hpp"
#include "ViewKit/SteadyButton.hpp"
#include "ViewKit/SwitchToggle.hpp"
#include "ViewKit/SymbolView.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

using Option = SettingsPageState::Option;
using Tone = SettingsPageState::Tone;

// The page state has its own tones, so they are translated here for symbols and in colourOf() for
// text. A new tone needs a case in both, or it shows as secondary.
ProductSymbol::Tone symbolTone(Tone tone) {
    switch (tone) {
    case Tone::success:
        return ProductSymbol::Tone::success;
    case Tone::warning:
        return ProductSymbol::Tone::warning;
    case Tone::error:
        return ProductSymbol::Tone::error;
    case Tone::secondary:
        break;
    }
    return ProductSymbol::Tone::secondary;
}

// A status's symbol and words, both in its tone.
void showStatus(SymbolView* symbol, ProductLabel* text, const QString& status, Tone tone) {
    // The symbol's shape follows from the tone as well, so a status differs by more than its
    // colour. The label's colour is not set here: callers set it with colourOf() from the same
    // tone.
    symbol->setSymbol(StatusSymbol::name(symbolTone(tone)));
    symbol->setTone(symbolTone(tone));
    text->setText(status);
}

ProductPalette::Colour colourOf(Tone tone) {
    switch (tone) {
    case Tone::success:
        return ProductPalette::success;
    case Tone::warning:
        return ProductPalette::warning;
    case Tone::error:
        return ProductPalette::error;
    case Tone::secondary:
        break;
    }
    return ProductPalette::secondary;
}

// Button defaults to QPushButton; another type must offer setAutoDefault() too, as SteadyButton
// does.
template <class Button = QPushButton> Button* button(const QString& text, const QString& objectName, QWidget* parent) {
    auto* result = new Button(parent);
    result->setText(text);
    result->setObjectName(objectName);
    // In a dialog, Qt lets an auto-default button take the Enter key; with this off, Enter in a
    // field cannot press one of these.
    result->setAutoDefault(false);
    return result;
}

ProductLabel* caption(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new ProductLabel(text, ProductFont::caption, parent);
    label->setObjectName(objectName);
    label->setColour(ProductPalette::secondary);
    label->setWordWrap(true);
    return label;
}

// The heading is the first item of the card's content layout, so whatever a caller adds to
// contentLayout() lands below it.
ProductCard* card(const QString& title, const QString& icon, QWidget* parent) {
    auto* result = new ProductCard(ProductPalette::surface, parent);
    result->contentLayout()->addWidget(new ProductSectionHeading(title, icon, result));
    return result;
}

// The new layout belongs to the one it is added to, so callers only fill it. A row made this way
// cannot be hidden as a whole; lines that come and go use a widget of their own instead.
QHBoxLayout* row(QVBoxLayout* into) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    into->addLayout(layout);
    return layout;
}

} // namespace

// The order matters: m_state exists before the cards are made, because the permissions card reads
// its automation rows, and the cards exist before refresh() writes into their widgets.
ProductSettings::ProductSettings(VarnelModel& model, ProductPermissions& permissions, Autostart& autostart,
                                 std::function<void(const QString&)> openWindow, QWidget* parent)
    : QWidget(parent), m_state(model, permissions, autostart), m_openWindow(std::move(openWindow)) {
    setObjectName(QStringLiteral("settingsPage"));

    // Made without a parent: the centring layout gives it to the centred widget, which the scroll
    // area takes over in setWidget().
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("settingsColumn"));
    column->setMaximumWidth(920);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(12);
    stack->addWidget(new ProductHeading(QStringLiteral("Settings"), QString(), QStringLiteral("preferences-system")));
    stack->addWidget(new ProductColumns(makeGeneralCard(), makeHandoffCard()));
    stack->addWidget(makeAppearanceCard());
    stack->addWidget(makeReceiverCard());
    stack->addWidget(makePermissionsCard());
    stack->addWidget(makeProductCard());
    stack->addStretch(1);

    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    // The column takes the whole width up to its maximum; beyond it the two spacers share what is left.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);

    auto* scroll = new QScrollArea(this);

    scroll->setFocusPolicy(Qt::NoFocus); // the focused control scrolls into view
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setAccessibleName(QStringLiteral("Settings"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area stretch its content to the width of the viewport. Without it the
    // content would keep its own size, and the spacers would have nothing to share.
    scroll->setWidgetResizable(true);
    // A bar that came and went would change the width for the cards, and so rewrap the captions,
    // whenever a caption or an error made the page longer.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(centred);

    // The banner sits under the scroll area, so the content stays clear of it.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("settingsErrorBanner"));
    m_banner->setAutoFillBackground(true);
    m_banner->setBackgroundRole(QPalette::Window);
    auto* banner = new QHBoxLayout(m_banner);
    // In line with the cards above it.
    banner->setContentsMargins(22, 10, 22, 10);
    banner->addWidget(new SymbolView(QStringLiteral("dialog-error"), 14, ProductSymbol::Tone::error, m_banner));
    m_bannerText = new ProductLabel(QString(), m_banner);
    m_bannerText->setObjectName(QStringLiteral("settingsError"));
    m_bannerText->setColour(ProductPalette::error);
    m_bannerText->setWordWrap(true);
    banner->addWidget(m_bannerText, 1);
    m_banner->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_banner);

    // Each signal names its own kind of change, so that refresh() can leave the rest of the page
    // alone. A keyboard change, for one, does not touch the port field.
    connect(&m_state, &SettingsPageState::changed, this, [this] { m_refresh.request(Change::state); });
    connect(&m_state, &SettingsPageState::keyboardChanged, this, [this] { m_refresh.request(Change::keyboard); });
    connect(&m_state, &SettingsPageState::announcement, this,
            [this](const QString& sentence) { ScreenReader::announce(this, sentence); });
    // The theme and the application object are shared, not the page's own. With the page as
    // context, Qt drops these connections when the page is destroyed, so the lambdas cannot run on
    // a page that is gone.
    connect(&ProductTheme::shared(), &ProductTheme::appearanceChanged, this,
            [this] { m_refresh.request(Change::appearance); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A hidden page skips this; m_state hears from showEvent() when the page is next shown.
        if (state == Qt::ApplicationActive && isVisible())
            m_state.applicationBecameActive();
    });
    // Called directly, not requested through m_refresh, so the texts, switches and hidden lines
    // are right before the page is first shown.
    refresh(CoalescedRefresh<Change>::everything);
}

ProductSettings::~ProductSettings() = default;

// Runs each time the page is shown, not just the first time, so m_state.appeared() is called
// repeatedly over the page's life.
void ProductSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_state.appeared();
}

// Builds the switch, its title and a hidden line for the reason it is unavailable, and records all
// three in m_options. That record is how refresh() finds them; a row left out of it would keep its
// first look.
QWidget* ProductSettings::makeOptionRow(Option option, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* rows = new QVBoxLayout(line);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    rows->addLayout(layout);
    // The title leads, the switch ends the row, as GNOME and KDE lay out their settings.
    auto* toggle = new SwitchToggle(QString(), line);
    // The object names carry the enumerator's number: the option with value 2 gets "option2" and
    // "optionReason2". Reordering the enumeration therefore renames the widgets for anything that
    // looks them up by name.
    toggle->setObjectName(QStringLiteral("option%1").arg(static_cast<int>(option)));
    toggle->setAccessibleName(SettingsPageState::title(option));
    auto* title = new ProductLabel(SettingsPageState::title(option), line);
    title->setBuddy(toggle);
    layout->addWidget(title, 1);
    layout->addWidget(toggle);
    auto* reason = caption(QString(), QStringLiteral("optionReason%1").arg(static_cast<int>(option)), line);
    reason->hide();
    rows->addWidget(reason);
    // clicked comes from the user, while refresh() calling setChecked() sends only toggled.
    // Connecting toggled would feed each refresh back into m_state as if the user had switched the
    // option.
    connect(toggle, &QAbstractButton::clicked, this, [this, option](bool on) { m_state.setOption(option, on); });
    m_options.emplace(option, OptionRow{toggle, title, reason});
    return line;
}

QWidget* ProductSettings::makeGeneralCard() {
    ProductCard* general = card(QStringLiteral("General"), QStringLiteral("preferences-system"), this);
    QVBoxLayout* content = general->contentLayout();
    content->addWidget(makeOptionRow(Option::startReceiverOnLaunch, general));

    auto* loginLine = row(content);
    loginLine->setSpacing(10);
    // Login has its own members instead of an option row, because besides the caption it has an
    // error line, and its changes go through changeLogin().
    m_login = new SwitchToggle(QString(), general);
    m_login->setObjectName(QStringLiteral("loginSwitch"));
    m_login->setAccessibleName(QStringLiteral("Open Quorvel at login"));
    m_loginTitle = new ProductLabel(QStringLiteral("Open Quorvel at login"), general);
    m_loginTitle->setBuddy(m_login);
    loginLine->addWidget(m_loginTitle, 1);
    loginLine->addWidget(m_login);
    connect(m_login, &QAbstractButton::clicked, this, [this](bool on) { m_state.changeLogin(on); });

    m_loginCaption = caption(QString(), QStringLiteral("loginCaption"), general);
    content->addWidget(m_loginCaption);
    m_loginError = new ProductLabel(QString(), ProductFont::caption, general);
    m_loginError->setObjectName(QStringLiteral("loginError"));
    m_loginError->setColour(ProductPalette::error);
    m_loginError->setWordWrap(true);
    // Lets the user select the message with the mouse and copy it.
    m_loginError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(m_loginError);
    return general;
}

QWidget* ProductSettings::makeHandoffCard() {
    ProductCard* handoff = card(QStringLiteral("Display Handoff"), QStringLiteral("video-display"), this);
    QVBoxLayout* content = handoff->contentLayout();
    content->addWidget(
        caption(QStringLiteral("Impress \u2192 SOLOstudio PRO"), QStringLiteral("handoffCaption"), handoff));
    for (const Option option : {Option::returnToZEDI, Option::restoreExternalOutput, Option::maskTransition})
        content->addWidget(makeOptionRow(option, handoff));
    return handoff;
}

QWidget* ProductSettings::makeAppearanceCard() {
    ProductCard* appearance = card(QStringLiteral("Appearance"), QStringLiteral("display-brightness"), this);
    // Titles are added in the order of allProductAppearances, so a segment's index is also the
    // index of its choice. The connection below and refresh() both rely on this.
    QStringList titles;
    for (const ProductAppearance choice : allProductAppearances)
        titles.append(rawValue(choice));
    m_appearance = new SegmentedControl(titles, appearance);
    m_appearance->setObjectName(QStringLiteral("appearancePicker"));
    m_appearance->setAccessibleName(QStringLiteral("Appearance"));
    appearance->contentLayout()->addWidget(m_appearance, 0, Qt::AlignLeft);
    // The choice goes straight to the shared theme, not to m_state. The page hears of it like any
    // other listener, through appearanceChanged.
    connect(m_appearance, &SegmentedControl::currentIndexChanged, this,
            [](int index) { ProductTheme::shared().setAppearance(allProductAppearances.at(index)); });
    return appearance;
}

QWidget* ProductSettings::makeReceiverCard() {
    ProductCard* receiver = card(QStringLiteral("OSC Receiver"), QString::fromLatin1(ProductSymbol::radioWaves), this);
    QVBoxLayout* content = receiver->contentLayout();

    auto* addressLine = row(content);
    addressLine->addWidget(new ProductLabel(QStringLiteral("IP address"), receiver));
    addressLine->addStretch(1);
    auto* address = new ProductLabel(QStringLiteral("127.0.0.1"), receiver);
    address->setObjectName(QStringLiteral("receiverAddress"));
    address->setFont(ProductFont::monospaced());
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressLine->addWidget(address);

    auto* portLine = row(content);
    portLine->addWidget(new ProductLabel(QStringLiteral("Local UDP port"), receiver));
    portLine->addStretch(1);
    m_port = new QLineEdit(receiver);
    m_port->setObjectName(QStringLiteral("portField"));
    m_port->setPlaceholderText(QStringLiteral("Port"));
    m_port->setAccessibleName(QStringLiteral("Local UDP port"));
    m_port->setFont(ProductFont::monospaced());
    m_port->setFixedWidth(88);
    portLine->addWidget(m_port);
    m_applyPort = button(QStringLiteral("Apply Port"), QStringLiteral("applyPort"), receiver);
    portLine->addWidget(m_applyPort);
    // textEdited is sent for the user's typing but not for setText(), so the text refresh() writes
    // does not come back as an edit. Each keystroke reaches m_state, which then decides whether
    // the port can be applied.
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setPortText(text); });
    // Enter in the field is not stopped by a disabled button, so the same condition is checked
    // here.
    connect(m_port, &QLineEdit::returnPressed, this, [this] {
        if (m_state.canApplyPort())
            applyPort();
    });
    connect(m_applyPort, &QPushButton::clicked, this, &ProductSettings::applyPort);

    // A refused port is said under its field, not in the page's banner.
    m_portErrorLine = new QWidget(receiver);
    auto* portError = new QHBoxLayout(m_portErrorLine);
    portError->setContentsMargins(0, 0, 0, 0);
    portError->addStretch(1);
    portError->addWidget(
        new SymbolView(QStringLiteral("dialog-error"), 14, ProductSymbol::Tone::error, m_portErrorLine));
    m_portError = new ProductLabel(QString(), ProductFont::callout, m_portErrorLine);
    m_portError->setObjectName(QStringLiteral("portError"));
    m_portError->setColour(ProductPalette::error);
    portError->addWidget(m_portError);
    m_portErrorLine->hide();
    content->addWidget(m_portErrorLine);

    m_portCaption =
        caption(QStringLiteral("Stop the receiver to change its port."), QStringLiteral("portCaption"), receiver);
    content->addWidget(m_portCaption);
    return receiver;
}

// Serves both the button and Enter in the field. The outcome is read from the two error texts
// afterwards: both empty means that the port was taken.
void ProductSettings::applyPort() {
    // Read before the port is applied, because a button that turns off loses the focus and the
    // answer would be lost with it.
    const bool fromButton = m_applyPort->hasFocus();
    m_state.applyPort();
    // A refusal is said where it is shown; a port taken is said here, as nothing else on the page changes.
    if (!m_state.portError().isEmpty() || !m_state.error().isEmpty())
        return;
    const QString applied = QStringLiteral("Port %1 applied.").arg(m_state.portText());
    // Apply Port turns off with the port taken and hands the focus back to the field: the field first, then the
    // outcome, or a reader says one over the other.
    if (fromButton && !m_state.canApplyPort() && m_port->isEnabled())
        ScreenReader::moveFocusThenAnnounce(m_port, applied);
    else
        ScreenReader::announce(this, applied);
}

// Lays out the accessibility row, the keyboard row and one row for each automation target, with
// empty symbols and statuses. refresh() and showKeyboard() fill them and decide which buttons and
// captions show.
QWidget* ProductSettings::makePermissionsCard() {
    auto* permissions = new ProductCard(ProductPalette::surface, this);
    permissions->setObjectName(QStringLiteral("permissionsCard"));
    QVBoxLayout* content = permissions->contentLayout();
    auto* header = row(content);
    header->addWidget(
        new ProductSectionHeading(QStringLiteral("Permissions"), QStringLiteral("security-high"), permissions));
    header->addStretch(1);
    m_refreshPermissions = button(QStringLiteral("Refresh"), QStringLiteral("refreshPermissions"), permissions);
    connect(m_refreshPermissions, &QPushButton::clicked, this, [this] { m_state.refreshPermissions(); });
    header->addWidget(m_refreshPermissions);

    auto* accessibility = row(content);
    accessibility->addWidget(new ProductLabel(QStringLiteral("Accessibility"), permissions));
    accessibility->addStretch(1);
    m_accessibilitySymbol = new SymbolView(QString(), 14, ProductSymbol::Tone::secondary, permissions);
    accessibility->addWidget(m_accessibilitySymbol);
    m_accessibilityStatus = new ProductLabel(QString(), permissions);
    m_accessibilityStatus->setObjectName(QStringLiteral("accessibilityStatus"));
    accessibility->addWidget(m_accessibilityStatus);
    // A SteadyButton because refresh() sets two things on it separately: whether it is shown, and
    // through setAvailable() whether it can be used. The other request buttons are only shown or
    // hidden.
    m_accessibilityRequest =
        button<SteadyButton>(QStringLiteral("Turn On"), QStringLiteral("requestAccessibility"), permissions);
    m_accessibilityRequest->setAccessibleName(QStringLiteral("Turn on accessibility support"));
    accessibility->addWidget(m_accessibilityRequest);
    connect(m_accessibilityRequest, &QPushButton::clicked, this, [this] { m_state.requestAccessibility(); });
    m_accessibilityCaption = caption(QString(), QStringLiteral("accessibilityCaption"), permissions);
    content->addWidget(m_accessibilityCaption);

    // A widget around the row, not a bare layout, so that showKeyboard() can hide the label,
    // symbol, status and button in one call when there is no keyboard row.
    m_keyboardLine = new QWidget(permissions);
    m_keyboardLine->setObjectName(QStringLiteral("keyboardLine"));
    auto* keyboard = new QHBoxLayout(m_keyboardLine);
    keyboard->setContentsMargins(0, 0, 0, 0);
    keyboard->addWidget(new ProductLabel(QStringLiteral("Keyboard control"), m_keyboardLine));
    keyboard->addStretch(1);
    m_keyboardSymbol = new SymbolView(QString(), 14, ProductSymbol::Tone::secondary, m_keyboardLine);
    keyboard->addWidget(m_keyboardSymbol);
    m_keyboardStatus = new ProductLabel(QString(), m_keyboardLine);
    m_keyboardStatus->setObjectName(QStringLiteral("keyboardStatus"));
    keyboard->addWidget(m_keyboardStatus);
    m_keyboardRequest = button(QStringLiteral("Turn On"), QStringLiteral("requestKeyboard"), m_keyboardLine);
    m_keyboardRequest->setAccessibleName(QStringLiteral("Turn on keyboard control"));
    keyboard->addWidget(m_keyboardRequest);
    connect(m_keyboardRequest, &QPushButton::clicked, this, [this] { m_state.requestKeyboard(); });
    content->addWidget(m_keyboardLine);
    m_keyboardCaption = caption(QString(), QStringLiteral("keyboardCaption"), permissions);
    content->addWidget(m_keyboardCaption);

    const auto rows = m_state.automationRows();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        // Rows and targets are paired by position: rows[0] belongs to checkedTargets[0].
        // automationRows() must keep that order and give no more rows than there are targets, or
        // the titles and the buttons' requests would part ways.
        const auto target = ProductPermissions::checkedTargets[index];
        const QString name = ProductPermissions::rawValue(target);
        auto* line = row(content);
        line->addWidget(new ProductLabel(rows[index].title, permissions));
        line->addStretch(1);
        auto* symbol = new SymbolView(QString(), 14, ProductSymbol::Tone::secondary, permissions);
        line->addWidget(symbol);
        auto* status = new ProductLabel(QString(), permissions);
        status->setObjectName(QStringLiteral("automationStatus") + name);
        line->addWidget(status);
        // The keynote target is the one shown as Impress. Its button turns a setting on, while the
        // button of another target requests access, so the visible and the spoken wording differ.
        const bool impress = target == ProductPermissions::Target::keynote;
        auto* request = button(impress ? QStringLiteral("Turn On") : QStringLiteral("Request Access"),
                               QStringLiteral("requestAutomation") + name, permissions);
        request->setAccessibleName(impress ? QStringLiteral("Turn on Impress control")
                                           : QStringLiteral("Request Automation access for ") + name);
        line->addWidget(request);
        connect(request, &QPushButton::clicked, this, [this, target] { m_state.requestAutomation(target); });
        // Appended in row order, since refresh() matches these entries to a fresh automationRows()
        // by index.
        m_automation.append({target, symbol, status, request});
    }

    m_timedOutCaption =
        caption(QStringLiteral("If Spotify\u2019s cues work, you can keep using them. Otherwise quit and "
                               "reopen Spotify, then refresh."),
                QStringLiteral("timedOutCaption"), permissions);
    content->addWidget(m_timedOutCaption);
    // In place of a system pane: there is nothing to allow.
    content->addWidget(
        caption(QStringLiteral("Quorvel controls Spotify directly, which needs no permission, and LibreOffice "
                               "Impress over a private connection that only your account can use. "
                               "Turn On makes LibreOffice accept Quorvel each time it starts; an Impress "
                               "already open is asked when the first cue arrives."),
                QStringLiteral("automationCaption"), permissions));
    return permissions;
}

// Needs a waiting question, as the optional is dereferenced unchecked; refresh() tests for it
// before calling.
void ProductSettings::showAcceptorQuestion() {
    const QString title = SettingsPageState::acceptorQuestionTitle();
    auto* box = new ProductMessageBox(QMessageBox::Question, title,
                                      SettingsPageState::acceptorQuestionText(*m_state.acceptorQuestion()), window());
    box->setObjectName(QStringLiteral("acceptorQuestion"));
    // The question is the box's own first line; the title bar, which a window manager cuts, names it short.
    box->setWindowTitle(SettingsPageState::acceptorQuestionWindowTitle);
    auto* replace = box->addButton(SettingsPageState::replaceAcceptorButton, QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("replaceAcceptor"));
    auto* keep = box->addButton(SettingsPageState::keepAcceptorButton, QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepAcceptor"));
    // The user's setting stays unless they choose otherwise: Enter and Escape both keep it.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // finished arrives however the box is closed, so m_state gets an answer each time. Only a
    // click on the replace button counts as yes; Escape and closing the window count as keeping
    // the setting.
    connect(box, &QMessageBox::finished, this,
            [this, box, replace] { m_state.answerAcceptorQuestion(box->clickedButton() == replace); });
    // Recorded before the box opens, so a refresh that runs while it is up does not put a second
    // one over it. open() returns at once, and the answer comes later through finished.
    m_acceptorQuestion = box;
    box->open();
}

QWidget* ProductSettings::makeProductCard() {
    auto* product = new ProductCard(ProductPalette::surface, this);
    product->setObjectName(QStringLiteral("productCard"));
    auto* line = row(product->contentLayout());
    line->setSpacing(12);
    line->addWidget(new BrandTile(43, product));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new ProductLabel(QStringLiteral("Quorvel"), ProductFont::headline, product));
    auto* release = new ProductLabel(VarnelRelease::line(), product);
    release->setObjectName(QStringLiteral("releaseLine"));
    release->setColour(ProductPalette::secondary);
    names->addWidget(release);
    line->addLayout(names);
    line->addStretch(1);
    auto* whatsNew = button(QStringLiteral("What\u2019s New"), QStringLiteral("openChangelog"), product);
    auto* about = button(QStringLiteral("About"), QStringLiteral("openAbout"), product);
    // The page opens no window itself: it hands a name to the callback from the constructor.
    // "changelog" and "about" must match what that callback expects.
    connect(whatsNew, &QPushButton::clicked, this, [this] { m_openWindow(QStringLiteral("changelog")); });
    connect(about, &QPushButton::clicked, this, [this] { m_openWindow(QStringLiteral("about")); });
    line->addWidget(whatsNew);
    line->addWidget(about);
    return product;
}

// Kept apart from the rest of refresh() so that a keyboard change updates this row alone. The
// focus is noted first, because hiding a focused button makes Qt move the focus elsewhere.
void ProductSettings::showKeyboard() {
    const auto keyboard = m_state.keyboardRow();
    // A Turn On that goes away while focused (the desktop is asking) hands the focus to the card's own button.
    const bool requestFocused = m_keyboardRequest->hasFocus();
    m_keyboardLine->setVisible(keyboard.has_value());
    // Without a row the old symbol and status stay in the hidden widgets, and are overwritten
    // before the line is of use again.
    if (keyboard) {
        showStatus(m_keyboardSymbol, m_keyboardStatus, keyboard->status, keyboard->tone);
        m_keyboardStatus->setColour(colourOf(keyboard->tone));
        m_keyboardRequest->setVisible(keyboard->canRequest);
    }
    // isVisible() is also false when the line around the button is hidden, so this one test covers
    // a withdrawn request and a row that went away altogether.
    if (requestFocused && !m_keyboardRequest->isVisible())
        m_refreshPermissions->setFocus(Qt::OtherFocusReason);
    // The caption is a separate answer from the row and stands outside its line, so it can show or
    // hide independently of it.
    const auto keyboardCaption = m_state.keyboardCaption();
    // Heard with the button, as the caption under it is seen.
    m_keyboardRequest->setAccessibleDescription(keyboardCaption.value_or(QString()));
    m_keyboardCaption->setText(keyboardCaption.value_or(QString()));
    m_keyboardCaption->setVisible(keyboardCaption.has_value());
}

// Brings the widgets in line with the state for the kinds of change given. Values are read afresh
// each time and not taken from the signal, so several changes handled in one call end in the same
// result as one by one.
void ProductSettings::refresh(CoalescedRefresh<Change>::Changes changes) {
    if (changes.testFlag(Change::keyboard))
        showKeyboard();
    if (changes.testFlag(Change::appearance)) {
        const auto appearance = ProductTheme::shared().appearance();
        // Looks for the segment whose choice is the theme's current one, and leaves the control
        // alone when it is already selected.
        for (int index = 0; index < int(allProductAppearances.size()); ++index)
            if (allProductAppearances[index] == appearance && m_appearance->currentIndex() != index) {
                // currentIndexChanged would otherwise call setAppearance() again with the value
                // that was just read from the theme.
                const QSignalBlocker quiet(m_appearance);
                m_appearance->setCurrentIndex(index);
            }
    }
    // Everything below depends on the state alone, so a call for only the keyboard or the
    // appearance ends here.
    if (!changes.testFlag(Change::state))
        return;

    for (const auto& [option, shown] : m_options) {
        const bool unavailable = m_state.isUnavailable(option);
        // A click has already flipped the switch on screen; this sets it to what m_state holds, so
        // a change that was not taken flips back.
        shown.toggle->setChecked(m_state.isOn(option));
        shown.toggle->setEnabled(!unavailable);
        // The explicit std::optional gives both branches one type; a bare colour and std::nullopt
        // have none in common.
        shown.title->setColour(unavailable ? std::optional(ProductPalette::secondary) : std::nullopt);
        const auto reason = m_state.unavailableReason(option);
        shown.reason->setText(reason.value_or(QString()));
        shown.reason->setVisible(reason.has_value());
    }

    m_login->setChecked(m_state.isLoginOn());
    m_login->setEnabled(!m_state.isLoginUnavailable());
    m_loginTitle->setColour(m_state.isLoginUnavailable() ? std::optional(ProductPalette::secondary) : std::nullopt);
    const auto loginCaption = m_state.loginCaption();
    m_loginCaption->setText(loginCaption.value_or(QString()));
    m_loginCaption->setVisible(loginCaption.has_value());
    m_loginError->setText(m_state.loginError());
    m_loginError->setVisible(!m_state.loginError().isEmpty());

    // setText() puts the cursor at the end and drops the selection. While the user types, the
    // field and m_state already agree, so someone correcting the middle of "9000" keeps their
    // place.
    if (m_port->text() != m_state.portText())
        m_port->setText(m_state.portText());
    // Set before the focus step below, which asks whether the field is enabled: the focus must not
    // go to a field that is about to turn off.
    m_port->setEnabled(m_state.isPortEditable());
    m_portCaption->setVisible(!m_state.isPortEditable());
    // A pressed Apply Port that turns off hands the focus back to the field, not on to the next control.
    if (!m_state.canApplyPort() && m_applyPort->hasFocus() && m_port->isEnabled())
        m_port->setFocus(Qt::OtherFocusReason);
    m_applyPort->setEnabled(m_state.canApplyPort());
    // A refused port is marked on the field itself, given to screen readers as the field's
    // description, and written out in the line under it. All three follow the same text, so an
    // empty one clears them together.
    ProductStyle::setInvalid(m_port, !m_state.portError().isEmpty());
    m_port->setAccessibleDescription(m_state.portError());
    ScreenReader::setSpokenText(m_portError, m_state.portError());
    m_portErrorLine->setVisible(!m_state.portError().isEmpty());

    const auto accessibility = m_state.accessibilityRow();
    showStatus(m_accessibilitySymbol, m_accessibilityStatus, accessibility.status, accessibility.tone);
    m_accessibilityStatus->setColour(colourOf(accessibility.tone));
    // Whether the button is shown and whether it can be used are separate answers, so it can stay
    // in place while there is nothing to request.
    m_accessibilityRequest->setVisible(m_state.showsAccessibilityRequest());
    m_accessibilityRequest->setAvailable(accessibility.canRequest);
    const auto accessibilityCaption = m_state.accessibilityCaption();
    m_accessibilityCaption->setText(accessibilityCaption.value_or(QString()));
    m_accessibilityCaption->setVisible(accessibilityCaption.has_value());
    const auto automation = m_state.automationRows();
    // The lines were built once in the constructor, while this list is new on each call. Checking
    // both lengths keeps the index in range if they ever differ; a row without a line is not
    // shown.
    for (qsizetype index = 0; index < m_automation.size() && index < automation.size(); ++index) {
        showStatus(m_automation[index].symbol, m_automation[index].status, automation[index].status,
                   automation[index].tone);
        m_automation[index].status->setColour(colourOf(automation[index].tone));
        m_automation[index].request->setVisible(automation[index].canRequest);
    }
    m_timedOutCaption->setVisible(m_state.showsTimedOutCaption());
    // The question waits in m_state until it is answered, so later refreshes meet it again. The
    // second test keeps them from opening another box meanwhile.
    if (m_state.acceptorQuestion() && !m_acceptorQuestion)
        showAcceptorQuestion();

    // The banner carries the page's general error; port and login errors have their own lines. An
    // empty text hides the banner and gives its height back to the scroll area.
    ScreenReader::setSpokenText(m_bannerText, m_state.error());
    m_banner->setVisible(!m_state.error().isEmpty());
}
