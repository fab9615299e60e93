/*
 * Shows the input fields for the chosen outcome and keeps them in step with GuidedBuilderState.
 * refresh() is the way in: it compares pageKey() with the last one, rebuilds the widgets only when
 * the key has changed, then copies the state's present values into the widgets that exist. Edits
 * travel the other way, from widget signals straight to the state's setters. The widget members
 * are set only by the page that needs them, so refresh() tests a pointer before using it or its
 * group. The state is held by reference and must outlive the page.
 */
#include "Pages/Builder/BuilderParameterPage.hpp"

#include "Pages/Builder/BuilderWidgets.hpp"
#include "Pages/Builder/MenuBrowser.hpp"
#include "Pages/Builder/RecorderButton.hpp"
#include "ViewKit/MenuButton.hpp"
#include "ViewKit/PlainTitle.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductMetrics.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include "VarnelCore/Text.hpp"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using Kind = Outcome::Kind;

ProductLabel* secondaryLabel(const QString& text, ProductFont::Style style, QWidget* parent) {
    auto* label = new ProductLabel(text, style, parent);
    label->setColour(ProductPalette::secondary);
    return label;
}

// Sets a field's text only when it differs, so the cursor of a field being typed in stays where it is.
void showText(QLineEdit* field, const QString& text) {
    if (field && field->text() != text)
        field->setText(text);
}

// The fade as it will be stored, in tenths. A value validation refuses is shown as it is, beside its message, and
// left as typed when the field already says it.
void showFade(QLineEdit* field, const GuidedBuilderState& state) {
    if (!field)
        return;
    if (state.isFadeInRange()) {
        // 25 tenths show as "2.5", or "2,5" where the locale uses a comma.
        showText(field, QLocale().toString(static_cast<double>(state.fadeTenths()) / 10.0, 'f', 1));
        return;
    }
    bool ok = false;
    // Compares numbers, not text: in English, a refused 99 typed as "99.0" stays as it is, while
    // text that is no number is replaced by "99".
    if (QLocale().toDouble(field->text(), &ok) != state.fade() || !ok)
        showText(field, QLocale().toString(state.fade()));
}

} // namespace

// The page starts out empty; its fields come with the first refresh().
BuilderParameterPage::BuilderParameterPage(GuidedBuilderState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("parameterPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

// Describes what decides which widgets exist, not the values in them. Were a typed value part of
// the key, each keystroke would rebuild the page and take away the field being typed in. In turn,
// whatever changes the set of widgets has to be in the key, or the old ones stay.
QString BuilderParameterPage::pageKey() const {
    const auto& outcome = m_state.outcome();
    // The selection is included so that moving between two entries of the same kind, action and
    // command still builds fresh fields.
    QString key = QString::number(static_cast<int>(outcome.kind)) + QLatin1Char('|') +
                  QString::number(static_cast<int>(outcome.action)) + QLatin1Char('|') + outcome.commandID +
                  QLatin1Char('|') + (m_state.selection() ? m_state.selection()->toString() : QString());
    if (outcome.is(Kind::native)) {
        // Only switching an optional parameter on or off changes the fields; typing keeps them.
        const auto command = m_state.nativeCommand();
        // For three parameters of which the last two are optional, and only the second is set,
        // this part of the key reads "|found,on,off".
        key += command ? QStringLiteral("|found") : QStringLiteral("|missing");
        if (command) {
            for (qsizetype index = 0; index < command->parameters.size(); ++index) {
                if (command->parameters[index].optional)
                    key += m_state.values().contains(index) ? QStringLiteral(",on") : QStringLiteral(",off");
            }
        }
    }
    // The first reading swaps the path text for the browser, which takes a rebuild. Going from one
    // filled list to another does not; refresh() hands the browser its new choices.
    if (outcome.is(Kind::menu))
        key += m_state.menus().isEmpty() ? QStringLiteral("|unread") : QStringLiteral("|read");
    return key;
}

// Has to run after a change in the state for the page to show it. The rebuild comes first because
// the builders leave much of their text, visibility and marking to the lines that follow it here.
void BuilderParameterPage::refresh() {
    const QString key = pageKey();
    if (key != m_key) {
        // Stored before the rebuild, so that a refresh() reached from inside it would not start a
        // second one.
        m_key = key;
        rebuild();
    }
    // Only the keyboard and menu outcomes depend on the access the notice is about.
    const bool gated = m_state.outcome().is(Kind::keyboard) || m_state.outcome().is(Kind::menu);
    const auto access = m_state.access();
    const bool noticeVisible = gated && !access.present;
    if (m_notice) {
        m_notice->setVisible(noticeVisible);
        m_noticeText->setText(access.notice);
        m_allowAccess->setVisible(m_state.canAllowAccess());
    }
    // Only the step from hidden to shown counts. A refresh with the notice still up does not ask
    // again, so a refresh that follows from the permission being re-read cannot start an endless
    // round.
    if (noticeVisible && !m_noticeShown) {
        // The notice re-reads the permission each time it comes on screen, after this refresh.
        QTimer::singleShot(0, this, [this] { m_state.accessNoticeShown(); });
    }
    m_noticeShown = noticeVisible;

    // A button that is recording is left alone, so the stored shortcut does not replace what it
    // shows meanwhile.
    if (m_recorder && !m_recorder->isRecording())
        m_recorder->setShortcut(m_state.shortcut());
    if (m_findMenus)
        m_findMenus->setEnabled(!m_state.menuLoading());
    if (m_menuBusy)
        m_menuBusy->setVisible(m_state.menuLoading());
    if (m_menuBrowser) {
        m_menuBrowser->setChoices(m_state.menus());
        m_menuBrowser->setSelection(m_state.menuPath());
    }
    // The flag is set by a click on the find button and waits here, across as many refreshes as it
    // takes, until neither the reading nor a confirmation is pending.
    if (m_focusMenusWhenRead && !m_state.menuLoading() && !m_state.confirmingMenuActivation()) {
        // The button was disabled while reading, which passed the focus on down the page: it comes back to the
        // items read, in the next turn, once the new browser is laid out.
        m_focusMenusWhenRead = false;
        // If nothing was read there is no browser, and the focus goes back to the button. The
        // guarded pointer covers a rebuild that removes the widget before the next turn.
        QPointer<QWidget> next = m_menuBrowser ? m_menuBrowser->searchField() : m_findMenus.data();
        QTimer::singleShot(0, this, [next] {
            if (next && next->isVisible())
                next->setFocus(Qt::OtherFocusReason);
        });
    }
    if (m_menuPath) {
        m_menuPath->setText(m_state.menuPath().join(MenuBrowserState::separator));
        m_menuPath->setVisible(!m_state.menuPath().isEmpty());
    }
    // One label serves both the file page and the presentation page, so the outcome's kind decides
    // which of the state's two files it names.
    if (m_fileName) {
        const bool presentation = m_state.outcome().is(Kind::builtIn);
        const auto& file = presentation ? m_state.keynoteFile() : m_state.file();
        m_fileName->setText(
            file ? QFileInfo(file->path()).fileName()
                 : (presentation ? QStringLiteral("No presentation chosen") : QStringLiteral("No file chosen")));
    }
    // showText accepts a null field, so these calls need no test. Filling a field does not write
    // back to the state either: setText emits textChanged, while the fields are connected to
    // textEdited, which reports only the user's typing.
    showText(m_website, m_state.website());
    if (m_websiteHint) {
        const auto hint = m_state.websiteHint();
        m_websiteHint->setVisible(hint.has_value());
        m_websiteHint->setText(hint.value_or(QString()));
    }
    showText(m_shortcutName, m_state.shortcutName());
    if (m_chooseShortcut) {
        m_chooseShortcut->setVisible(!m_state.shortcutNames().isEmpty());
        auto* menu = MenuButton::menu(m_chooseShortcut);
        if (menu->actions().size() != m_state.shortcutNames().size()) {
            menu->clear();
            for (const auto& name : m_state.shortcutNames()) {
                QAction* action = menu->addAction(plainTitle(name));
                // The handler keeps the name as the state gave it, since the action's text has
                // been through plainTitle.
                connect(action, &QAction::triggered, this, [this, name] { m_state.setShortcutName(name); });
            }
        }
    }
    if (m_shortcutBusy)
        m_shortcutBusy->setVisible(m_state.findingShortcuts());
    showText(m_spotifyContent, m_state.spotifyContent());
    // A handle being dragged is not moved from under the pointer.
    if (m_fadeSlider && !m_fadeSlider->isSliderDown()) {
        // The slider follows the value within its range and never writes its clamped position back.
        const QSignalBlocker quiet(m_fadeSlider);
        // The slider counts tenths: 2.5 seconds is position 25. A fade of 12 is clamped to
        // position 100, and without the blocker that would come back through valueChanged as 10
        // and overwrite the 12. Rounding keeps a product just below a whole number from losing a
        // tenth.
        m_fadeSlider->setValue(static_cast<int>(std::lround(std::clamp(m_state.fade(), 0.0, 10.0) * 10)));
    }
    // While the field has the focus its text belongs to the user; editingFinished tidies it
    // afterwards.
    if (m_fadeField && !m_fadeField->hasFocus())
        showFade(m_fadeField, m_state);
    // The field the card's sentence is about shows it too; an empty field is only waiting for its value.
    const bool refused = m_state.parameterIssue().has_value();
    if (m_fadeField)
        ProductStyle::setInvalid(m_fadeField, !m_state.isFadeInRange());
    if (m_spotifyContent)
        ProductStyle::setInvalid(m_spotifyContent,
                                 refused && m_state.isFadeInRange() && !m_state.spotifyContent().isEmpty());
    if (m_slideSource) {
        // Index 1 is "Fixed number", matching the index == 1 test where the control is connected.
        m_slideSource->setCurrentIndex(m_state.fixedSlide() ? 1 : 0);
        // The switch shows what it changes: from the cue, the number is only Test's stand-in for the cue's.
        const QString caption =
            m_state.fixedSlide() ? QStringLiteral("Slide number") : QStringLiteral("Slide number for Test");
        m_slideLabel->setText(caption);
        m_slide->setAccessibleName(caption);
        m_slideHint->setVisible(!m_state.fixedSlide());
        m_slide->setPlaceholderText(m_state.fixedSlide() ? QStringLiteral("Fixed slide number")
                                                         : QStringLiteral("Slide number for Test"));
        showText(m_slide, m_state.slide());
        // Only a fixed number is marked; one that merely serves Test stays unmarked whatever it
        // holds.
        ProductStyle::setInvalid(m_slide, refused && m_state.fixedSlide() && !m_state.slide().isEmpty());
    }
    if (m_previewSection) {
        const auto preview = m_state.scriptPreview();
        // Shows or hides the section as a whole, with its button. Whether the text inside is open
        // is left to that button.
        m_previewSection->setVisible(preview.has_value());
        if (m_preview)
            m_preview->setText(preview.value_or(QString()));
    }
}

// Empties the layout and lets one builder fill it for the current outcome. The builders create and
// connect widgets; the refresh() that called this fills in the rest.
void BuilderParameterPage::rebuild() {
    BuilderWidgets::clearLater(m_layout);
    // The new page's notice counts as newly shown, even when the previous page had one up, so the
    // permission is read again for it.
    m_noticeShown = false;
    const auto& outcome = m_state.outcome();
    switch (outcome.kind) {
    case Kind::keyboard:
        buildKeyboard();
        break;
    case Kind::menu:
        buildMenu();
        break;
    case Kind::file:
        buildFile();
        break;
    case Kind::url:
        buildWeb();
        break;
    case Kind::shortcut:
        buildShortcut();
        break;
    case Kind::builtIn:
        buildBuiltIn(outcome.action);
        break;
    case Kind::native:
        buildNative();
        break;
    default:
        break;
    }
    // An outcome without parameters leaves the layout empty, and the page then hides so that it
    // takes no room. The count is right only because clearLater has already taken the old items
    // out of the layout.
    setVisible(m_layout->count() > 0);
}

// Adds the notice at the top of a page that needs access. It is added whether or not access is
// present; refresh() then decides if it and its button are visible.
void BuilderParameterPage::addAccessNotice() {
    auto* notice = new QWidget(this);
    notice->setObjectName(QStringLiteral("accessNotice"));
    auto* layout = new QVBoxLayout(notice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_noticeText = secondaryLabel(m_state.accessNotice(), ProductFont::caption, notice);
    layout->addWidget(m_noticeText);
    m_allowAccess =
        BuilderWidgets::pushButton(QStringLiteral("Turn On Accessibility"), QStringLiteral("allowAccess"), notice);
    connect(m_allowAccess, &QPushButton::clicked, this, [this] { m_state.allowAccess(); });
    layout->addWidget(m_allowAccess, 0, Qt::AlignLeft);
    m_notice = notice;
    m_layout->addWidget(notice);
}

void BuilderParameterPage::buildKeyboard() {
    addAccessNotice();
    auto* recorder = new RecorderButton(this);
    recorder->setObjectName(QStringLiteral("shortcutRecorder"));
    recorder->setFixedHeight(29);
    recorder->setShortcut(m_state.shortcut());
    connect(recorder, &RecorderButton::recorded, this,
            [this](const RecordedShortcut& shortcut) { m_state.recordShortcut(shortcut); });
    m_recorder = recorder;
    m_layout->addWidget(recorder);
}

void BuilderParameterPage::buildMenu() {
    addAccessNotice();
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* find = BuilderWidgets::pushButton(QStringLiteral("Find Menu Items"), QStringLiteral("findMenuItems"), row);
    connect(find, &QPushButton::clicked, this, [this] {
        // Without an app there is nothing to read, so the focus is not asked for either; the flag
        // would otherwise stay set and move the focus at some later refresh.
        if (const auto app = m_state.app()) {
            m_focusMenusWhenRead = true;
            m_state.discoverMenus(*app, false);
        }
    });
    rowLayout->addWidget(find);
    m_menuBusy = BuilderWidgets::busyIndicator(row);
    rowLayout->addWidget(m_menuBusy);
    rowLayout->addStretch(1);
    m_findMenus = find;
    m_layout->addWidget(row);
    // The page has either the browser or a plain text, not both. Before the menus are read, a path
    // that is already stored can still be shown as text.
    if (!m_state.menus().isEmpty()) {
        auto* browser = new MenuBrowser(this);
        browser->setObjectName(QStringLiteral("menuBrowser"));
        browser->setChoices(m_state.menus());
        browser->setSelection(m_state.menuPath());
        connect(browser, &MenuBrowser::pathChosen, this,
                [this](const QStringList& path) { m_state.chooseMenuPath(path); });
        m_menuBrowser = browser;
        m_layout->addWidget(browser);
    } else {
        auto* path = new ProductLabel(QString(), this);
        path->setObjectName(QStringLiteral("menuPathText"));
        path->setWordWrap(true);
        m_menuPath = path;
        m_layout->addWidget(path);
    }
}

// Opens the chooser without blocking: open() returns at once and the choice arrives later through
// fileSelected. A cancelled dialog sends no such signal, so the state keeps its file.
void BuilderParameterPage::chooseFile(bool presentation) {
    QWidget* top = window();
    if (!top || !top->isVisible())
        return; // no window to attach the panel to
    // The desktop's own chooser where its platform theme has one (the portal's, GNOME's, KDE's); Qt's elsewhere.
    auto* dialog = new QFileDialog(top, presentation ? QStringLiteral("Choose Presentation") : QStringLiteral("Choose File"),
                                  m_state.chooserFolder(presentation));
    dialog->setObjectName(QStringLiteral("fileChooser"));
    // The dialog is created anew for each choice and frees itself on closing, chosen or cancelled.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (presentation)
        // What Impress opens; the desktop names files in either case.
        dialog->setNameFilters({QStringLiteral("Presentations (*.odp *.pptx *.ppt *.key *.ODP *.PPTX *.PPT *.KEY)")});
    // The dialog belongs to the window and can outlast this page, for instance when a rebuild
    // elsewhere removes it. The context object ends the connection with the page, and `self`
    // guards the handler's own use of it.
    QPointer<BuilderParameterPage> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self, presentation](const QString& path) {
        if (!self || path.isEmpty())
            return;
        const QUrl url = QUrl::fromLocalFile(path);
        // This platform keeps no bookmarks: the path alone is stored.
        if (presentation)
            self->m_state.choosePresentation(url, std::nullopt);
        else
            self->m_state.chooseFile(url);
    });
    dialog->open();
}

// Shared by the file and presentation pages. The name label starts blank; refresh() writes the
// file's name into it, or that none is chosen.
void BuilderParameterPage::addChooserRow(const QString& title, const QString& name, bool presentation) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choose = BuilderWidgets::pushButton(title, name, row);
    connect(choose, &QPushButton::clicked, this, [this, presentation] { chooseFile(presentation); });
    layout->addWidget(choose);
    m_fileName = secondaryLabel(QString(), ProductFont::body, row);
    m_fileName->setObjectName(QStringLiteral("fileName"));
    layout->addWidget(m_fileName, 1);
    m_layout->addWidget(row);
}

void BuilderParameterPage::buildFile() {
    addChooserRow(QStringLiteral("Choose File…"), QStringLiteral("chooseFile"), false);
}

void BuilderParameterPage::buildWeb() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new ProductLabel(QStringLiteral("Web address"), row);
    layout->addWidget(label);
    auto* field = new QLineEdit(row);
    // The buddy also gives the field its accessible name. Fields without a label, such as the
    // shortcut's, have to set one themselves.
    label->setBuddy(field);
    field->setObjectName(QStringLiteral("website"));
    field->setPlaceholderText(QStringLiteral("example.com"));
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setWebsite(text); });
    layout->addWidget(field, 1);
    m_website = field;
    m_layout->addWidget(row);
    m_websiteHint = secondaryLabel(QString(), ProductFont::caption, this);
    m_websiteHint->setObjectName(QStringLiteral("websiteHint"));
    m_layout->addWidget(m_websiteHint);
}

void BuilderParameterPage::buildShortcut() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("shortcutName"));
    field->setPlaceholderText(QStringLiteral("Shortcut name"));
    field->setAccessibleName(QStringLiteral("Shortcut name"));
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setShortcutName(text); });
    layout->addWidget(field, 1);
    auto* choose = BuilderWidgets::pushButton(QStringLiteral("Choose Shortcut"), QStringLiteral("chooseShortcut"), row);
    // The menu is attached empty. refresh() fills it as names become known and hides the button
    // while there are none.
    MenuButton::attach(choose, new QMenu(choose));
    layout->addWidget(choose);
    m_shortcutBusy = BuilderWidgets::busyIndicator(row);
    layout->addWidget(m_shortcutBusy);
    m_shortcutName = field;
    m_chooseShortcut = choose;
    m_layout->addWidget(row);
    // No Apple Shortcut can run on this platform; a stored step is only kept.
    auto* note = new ProductLabel(GuidedBuilderState::shortcutUnavailable, ProductFont::caption, this);
    note->setObjectName(QStringLiteral("shortcutUnavailable"));
    note->setColour(ProductPalette::warning);
    note->setWordWrap(true);
    m_layout->addWidget(note);
    // Put off to the next turn, so that loading neither starts nor reports back while the page is
    // still being built.
    QTimer::singleShot(0, this, [this] { m_state.loadShortcutNames(); });
}

// The tests are separate, not alternatives: an action that passes both Spotify tests gets the link
// field and, below it, the fade row. An action that passes none of them adds nothing, and
// rebuild() hides the page.
void BuilderParameterPage::buildBuiltIn(Action action) {
    if (isSpecificSpotify(action)) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("spotifyContent"));
        field->setPlaceholderText(action == Action::spotifyTrack ? QStringLiteral("Spotify track link or URI")
                                                                 : QStringLiteral("Spotify playlist link or URI"));
        field->setAccessibleName(field->placeholderText());
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setSpotifyContent(text); });
        m_spotifyContent = field;
        m_layout->addWidget(field);
    }
    if (action == Action::keynotePresentation)
        addChooserRow(QStringLiteral("Choose Presentation…"), QStringLiteral("choosePresentation"), true);
    if (isSpotify(action)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("fadeRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new ProductLabel(QStringLiteral("Fade duration"), row);
        layout->addWidget(label);
        auto* slider = new QSlider(Qt::Horizontal, row);
        label->setBuddy(slider);
        slider->setObjectName(QStringLiteral("fadeSlider"));
        // Positions are tenths of a second, from 0 to 10 seconds: position 37 sets a fade of 3.7.
        // The field beside it is not held to this range, and a value outside it is marked instead.
        slider->setRange(0, 100);
        connect(slider, &QSlider::valueChanged, this, [this](int position) { m_state.setFade(position / 10.0); });
        layout->addWidget(slider, 1);
        auto* field = new QLineEdit(row);
        field->setObjectName(QStringLiteral("fadeField"));
        field->setFixedWidth(64);
        field->setPlaceholderText(QStringLiteral("Seconds"));
        field->setAccessibleName(QStringLiteral("Fade duration in seconds"));
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
            // Text that is no number yet, such as an emptied field, leaves the last fade in place.
            // A result that is not finite is kept out as well, since the slider's rounding could
            // not handle it.
            bool ok = false;
            const double seconds = QLocale().toDouble(text, &ok);
            if (ok && std::isfinite(seconds))
                m_state.setFade(seconds);
        });
        // refresh() skips the field while it has the focus, so the stored form is written once
        // editing ends: in English, "3" becomes "3.0".
        connect(field, &QLineEdit::editingFinished, this, [this] { showFade(m_fadeField, m_state); });
        layout->addWidget(field);
        layout->addWidget(new ProductLabel(QStringLiteral("s"), row));
        m_fadeSlider = slider;
        m_fadeField = field;
        m_layout->addWidget(row);
    }
    if (action == Action::keynoteGoto) {
        auto* source = new SegmentedControl({QStringLiteral("OSC integer"), QStringLiteral("Fixed number")}, this);
        source->setObjectName(QStringLiteral("slideSource"));
        source->setAccessibleName(QStringLiteral("Slide source"));
        connect(source, &SegmentedControl::currentIndexChanged, this,
                [this](int index) { m_state.setFixedSlide(index == 1); });
        // A slide number is a short value: a labelled field as wide as its placeholder, not a line across the card.
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new ProductLabel(QStringLiteral("Slide number"), row);
        label->setObjectName(QStringLiteral("slideLabel"));
        layout->addWidget(label);
        auto* field = new QLineEdit(row);
        field->setObjectName(QStringLiteral("slide"));
        label->setBuddy(field);
        // Measured with the longer of the two placeholders refresh() sets, so changing the source
        // neither cuts the text off nor resizes the field.
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("Slide number for Test")) +
                             4 * ProductMetrics::fieldPadding);
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setSlide(text); });
        layout->addWidget(field);
        layout->addStretch(1);
        auto* hint = new ProductLabel(QStringLiteral("Each cue's integer argument picks the slide."),
                                      ProductFont::callout, this);
        hint->setObjectName(QStringLiteral("slideHint"));
        hint->setColour(ProductPalette::secondary);
        hint->setWordWrap(true);
        m_slideSource = source;
        m_slide = field;
        m_slideLabel = label;
        m_slideHint = hint;
        m_layout->addWidget(source, 0, Qt::AlignLeft);
        m_layout->addWidget(hint);
        m_layout->addWidget(row);
    }
}

void BuilderParameterPage::buildNative() {
    const auto command = m_state.nativeCommand();
    // Nothing is added for a command that cannot be found, so the page hides. Its key says
    // "|missing", and a command found later changes the key and brings the fields.
    if (!command)
        return;
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("scriptPreview"));
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    auto* disclosure = new QToolButton(section);
    disclosure->setObjectName(QStringLiteral("reviewGeneratedScript"));
    disclosure->setText(QStringLiteral("Review Generated Script"));
    disclosure->setCheckable(true);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setAutoRaise(true);
    auto* preview = new ProductLabel(QString(), section);
    preview->setObjectName(QStringLiteral("scriptPreviewText"));
    preview->setFont(ProductFont::monospaced(10));
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The script starts folded away, and does so again after each rebuild, for example when an
    // optional parameter is switched.
    preview->setVisible(false);
    // The label is the context object, so the handler cannot run once the label is gone.
    connect(disclosure, &QToolButton::toggled, preview, [disclosure, preview](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        preview->setVisible(open);
    });
    sectionLayout->addWidget(disclosure, 0, Qt::AlignLeft);
    sectionLayout->addWidget(preview);
    m_previewSection = section;
    m_preview = preview;
    m_layout->addWidget(section);

    if (!command->summary.isEmpty()) {
        auto* summary = secondaryLabel(command->summary, ProductFont::caption, this);
        summary->setWordWrap(true);
        m_layout->addWidget(summary);
    }
    // The index identifies a parameter in values(), in the widgets' object names and in the
    // handlers. It therefore counts the parameters skipped below too: if the second is off, the
    // third is still "parameter2".
    for (qsizetype index = 0; index < command->parameters.size(); ++index) {
        const auto& parameter = command->parameters[index];
        const QString label = parameter.direct ? QStringLiteral("Value") : Text::capitalized(parameter.name);
        const bool present = m_state.values().contains(index);
        // An optional parameter keeps its switch in both positions, but has a field only while it
        // is set. Switching it changes pageKey(), so the next refresh() rebuilds the page with or
        // without the field.
        if (parameter.optional) {
            auto* toggle = new SwitchToggle(QStringLiteral("Set ") + label, this);
            toggle->setObjectName(QStringLiteral("setParameter%1").arg(index));
            // Set before the signal is connected, so the starting position is not reported to the
            // state as a change.
            toggle->setChecked(present);
            connect(toggle, &SwitchToggle::toggled, this,
                    [this, index](bool on) { m_state.setParameterSet(index, on); });
            m_layout->addWidget(toggle, 0, Qt::AlignLeft);
        }
        if (parameter.optional && !present)
            continue;
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new ProductLabel(label, row));
        // A required parameter with no value yet gives an empty string here, and its field is
        // shown empty.
        const QString value = m_state.values().value(index);
        if (parameter.type == QStringLiteral("boolean")) {
            auto* picker = new QComboBox(row);
            picker->setObjectName(QStringLiteral("parameter%1").arg(index));
            picker->setAccessibleName(label);
            picker->addItem(QStringLiteral("Yes"), QStringLiteral("true"));
            picker->addItem(QStringLiteral("No"), QStringLiteral("false"));
            // A value that is neither "true" nor "false" is not found, and the index of -1 leaves
            // the picker blank instead of showing an answer that is not stored.
            picker->setCurrentIndex(picker->findData(value));
            // activated reports only the user's choice, so setting the index in code writes
            // nothing back. The stored value is the item's data, "true" or "false", not the
            // visible "Yes" or "No".
            connect(picker, &QComboBox::activated, this, [this, index, picker](int chosen) {
                m_state.setValue(index, picker->itemData(chosen).toString());
            });
            rowLayout->addWidget(picker, 1);
        } else {
            // Filled when built and not by refresh(), as no member keeps hold of it; typing
            // therefore changes the state without the text being set again.
            auto* field = new QLineEdit(value, row);
            field->setObjectName(QStringLiteral("parameter%1").arg(index));
            field->setAccessibleName(label);
            connect(field, &QLineEdit::textEdited, this,
                    [this, index](const QString& text) { m_state.setValue(index, text); });
            rowLayout->addWidget(field, 1);
        }
        m_layout->addWidget(row);
    }
    auto* review =
        BuilderWidgets::pushButton(QStringLiteral("Review in Advanced"), QStringLiteral("reviewInAdvanced"), this);
    connect(review, &QPushButton::clicked, this, [this] { m_state.reviewInAdvanced(); });
    m_layout->addWidget(review, 0, Qt::AlignLeft);
}
