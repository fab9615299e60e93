/*
 * Shows the picker dialog for a WorkspacePickerState and sends the user's input back to it.
 * Typing, a chosen row and the two add buttons call the state; its changed signal runs refresh,
 * which reads the state and updates the list, the preset preview, the error and the buttons. The
 * rows and m_listed belong together: a row stores its index in m_listed, and rebuildList replaces
 * both at once. Signals of the list are blocked while the code itself changes rows or selection,
 * so only the user's choices reach the state that way.
 */
#include "Pages/Mappings/WorkspacePicker.hpp"

#include "Pages/Builder/AppIcon.hpp"
#include "Pages/Mappings/MappingSymbol.hpp"
#include "Pages/Mappings/SymbolButton.hpp"
#include "ViewKit/FocusRing.hpp"
#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/ScreenReader.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// Holds a row's index in m_listed, or -1 for a section heading.
constexpr int appRole = Qt::UserRole;

// Rows as the program's other lists draw them: a rounded selection wash under text in its usual colour, an inset from
// the frame, the focus ring on the current row while the keyboard is in use.
class PickerRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in three layers: the wash, then icon and text by the base class, then the focus ring
    // on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // A row at 0, 0 that is 300 wide and 32 high gets a wash from x 4 to 296 and from y 1 to
        // 31.
        const QRectF row = QRectF(option.rect).adjusted(4, 1, -4, -1);
        if (option.state & QStyle::State_Selected) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(row, 6, 6);
            painter->fillPath(shape, ProductPalette::color(ProductPalette::selection, option.palette));
            painter->restore();
        }
        QStyleOptionViewItem plain = option;
        // Both states are removed from the copy, so the base class does not draw its own highlight
        // and focus frame over the wash. The original option keeps them for the check below.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        plain.rect = option.rect.adjusted(8, 0, -8, 0);
        QStyledItemDelegate::paint(painter, plain, index);
        if ((option.state & QStyle::State_HasFocus) && FocusRing::isShown())
            FocusRing::paint(*painter, row, option.palette);
    }
};

QPushButton* button(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    // In a dialog, an auto-default button becomes the default while it has focus, which would
    // override the one refresh chose for Return.
    button->setAutoDefault(false);
    return button;
}
} // namespace

WorkspacePicker::WorkspacePicker(QSet<QString> visibleIDs, VarnelSettings settings, WorkspacePickerState::Add add,
                                 std::function<void()> addGeneral, QWidget* parent)
    : QDialog(parent), m_state(std::move(visibleIDs), std::move(settings)), m_add(std::move(add)),
      m_addGeneral(std::move(addGeneral)) {
    setObjectName(QStringLiteral("workspacePicker"));
    setWindowTitle(QStringLiteral("Add Application"));
    setWindowModality(Qt::WindowModal);
    // The dialog is deleted once it closes, so it must be created on the heap and a plain pointer
    // to it is no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    column->addWidget(
        new ProductHeading(QStringLiteral("Add Application"), QString(), QStringLiteral("list-add"), this));

    auto* search = new QHBoxLayout;
    auto* glass = new QLabel(this);
    glass->setPixmap(MappingSymbol::pixmap(QStringLiteral("magnifyingglass"), QSize(14, 14),
                                           ProductPalette::color(ProductPalette::secondary, palette())));
    search->addWidget(glass);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search installed applications"));
    m_search->setAccessibleName(QStringLiteral("Search installed applications"));
    search->addWidget(m_search, 1);
    column->addLayout(search);
    // textEdited reports the user's edits only, not a text set by code.
    connect(m_search, &QLineEdit::textEdited, &m_state, &WorkspacePickerState::setQuery);

    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto* progress = new QProgressBar(loading);
    // A minimum and maximum of 0 make Qt show a busy indicator, as the length of the search is
    // unknown.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(200);
    loadingColumn->addWidget(progress, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(new ProductLabel(QStringLiteral("Finding installed applications\u2026"), loading), 0,
                             Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    // This is page 0 of the stack and the list added next is page 1; refresh switches by these
    // numbers, so the order must stay.
    m_body->addWidget(loading);
    m_list = new QListWidget(m_body);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setAccessibleName(QStringLiteral("Installed applications"));
    m_list->setIconSize(QSize(26, 26));
    m_list->setItemDelegate(new PickerRowDelegate(m_list));
    m_body->addWidget(m_list);
    // A child of the viewport and in no layout, so it can lie over the empty list; eventFilter and
    // refresh give it its size.
    m_empty = new ProductLabel(QStringLiteral("No matching applications"), m_list->viewport());
    m_empty->setObjectName(QStringLiteral("pickerEmpty"));
    m_empty->setColour(ProductPalette::secondary);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Installed after m_list and m_empty are set, because eventFilter uses both.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_body, 1);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const auto items = m_list->selectedItems();
        // Losing the selected row does not clear the state's choice; only choosing another row
        // replaces it.
        if (items.isEmpty())
            return;
        const int index = items.first()->data(appRole).toInt();
        // A heading's -1 stops here, and the upper bound keeps at() within the list.
        if (index >= 0 && index < m_listed.size())
            m_state.setSelected(m_listed.at(index));
    });

    auto* preview = new ProductCard(ProductPalette::surface, this);
    preview->setObjectName(QStringLiteral("presetPreview"));
    preview->contentLayout()->addWidget(
        new ProductSectionHeading(QStringLiteral("Standard Presets"), QStringLiteral("view-grid"), preview));
    // Stays empty until refresh fills it for a selection with a preset.
    m_previewRows = new QVBoxLayout;
    preview->contentLayout()->addLayout(m_previewRows);
    m_preview = preview;
    column->addWidget(m_preview);

    m_error = new ProductLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("pickerError"));
    m_error->setColour(ProductPalette::error);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // Another way out of the picker, not one of its answers: it reads as a link.
    auto* general = new LinkButton(QStringLiteral("New General Mapping"), this);
    general->setAutoDefault(false);
    general->setObjectName(QStringLiteral("newGeneralMapping"));
    // Calls the page and nothing more: it neither closes the picker nor touches the state.
    connect(general, &QPushButton::clicked, this, [this] {
        if (m_addGeneral)
            m_addGeneral();
    });
    buttons->addWidget(general);
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("Cancel"), "pickerCancel", this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_addEmpty = button(QStringLiteral("Add Empty Application"), "addEmptyApplication", this);
    // The state looks up the visible selection itself, so the button only says whether the preset
    // goes along. A failure of m_add ends up in m_state.error().
    connect(m_addEmpty, &QPushButton::clicked, this, [this] { m_state.add(m_add, false); });
    buttons->addWidget(m_addEmpty);
    // The default answer, drawn as the program's defaults are.
    m_addPresets = new ProminentButton(QStringLiteral("Add with Standard Presets"), this);
    m_addPresets->setObjectName(QStringLiteral("addWithPresets"));
    connect(m_addPresets, &QPushButton::clicked, this, [this] { m_state.add(m_add, true); });
    buttons->addWidget(m_addPresets);
    column->addLayout(buttons);

    // With fixed policies the buttons keep their hinted sizes, and spare width goes to the stretch
    // before Cancel.
    for (auto* fixed : std::initializer_list<QWidget*>{general, cancel, m_addEmpty, m_addPresets})
        fixed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(&m_state, &WorkspacePickerState::changed, this, &WorkspacePicker::refresh);
    refresh();
    // 610 by 560, wider only when the buttons' titles need it in this font.
    m_addEmpty->setVisible(true);
    m_addPresets->setVisible(true);
    // A hidden widget does not count in the layout's hint, so both add buttons are shown for this
    // measurement and the next refresh sets their visibility back. A hint 640 wide gives 640 by
    // 560, one 500 wide gives 610 by 560.
    setFixedSize(QSize(610, 560).expandedTo(QSize(layout()->sizeHint().width(), 0)));
    refresh();
}

// Keeps the text for an empty list as large as the viewport, and so centred, when that is resized.
// The event is only observed and goes on to the base class.
bool WorkspacePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_list->viewport()->rect());
    return QDialog::eventFilter(watched, event);
}

// The constructor starts no search, so the owner calls this on the finished picker; while the
// state is loading, refresh keeps the progress page on show.
void WorkspacePicker::startDiscovery(QStringList roots) {
    m_state.startDiscovery(std::move(roots));
}

// Puts the preset applications before the others, each group under a heading if it has entries.
// Headings take rows too, so a row number is not an index into m_listed: two presets and one other
// application give rows holding -1, 0, 1, -1 and 2.
void WorkspacePicker::rebuildList() {
    const auto presets = m_state.presetApplications();
    const auto others = m_state.otherApplications();
    const QList<AutomationApp> listed = presets + others;
    // An unchanged list keeps its rows, scroll position and loaded icons, which matters because
    // refresh comes here after each change of the state. With no rows yet it is always built.
    if (listed == m_listed && m_list->count() > 0)
        return;
    m_listed = listed;
    // Otherwise removing a selected row could run the selection handler while the rows and
    // m_listed disagree. Only the list widget's own signals are held back; its model still updates
    // the view.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    auto section = [this](const QString& title) {
        auto* item = new QListWidgetItem(title, m_list);
        // Enabled but not selectable, so a heading looks like normal text and cannot be chosen.
        item->setFlags(Qt::ItemIsEnabled);
        QFont font = ProductFont::font(ProductFont::headline);
        item->setFont(font);
        item->setData(appRole, -1);
        item->setSizeHint(QSize(0, 28));
    };
    int index = 0;
    auto add = [&](const AutomationApp& app) {
        auto* item = new QListWidgetItem(app.name, m_list);
        item->setData(appRole, index++);
        item->setSizeHint(QSize(0, 32));
        // A local application is looked up by its file path, any other by its whole URL; if no
        // icon is found, the general app symbol takes its place.
        QIcon icon = AppIcon::load(app.url.isLocalFile() ? app.url.toLocalFile() : app.url.toString());
        if (icon.isNull())
            icon = MappingSymbol::icon(QStringLiteral("app"), ProductSymbol::Tone::secondary, m_list);
        item->setIcon(icon);
    };
    if (!presets.isEmpty())
        section(QStringLiteral("Standard Presets"));
    for (const auto& app : presets)
        add(app);
    if (!others.isEmpty())
        section(QStringLiteral("Other Installed Applications"));
    for (const auto& app : others)
        add(app);
}

// Brings the widgets in line with the state, which it only reads, so it can run again at any time.
void WorkspacePicker::refresh() {
    m_body->setCurrentIndex(m_state.isLoading() ? 0 : 1);
    if (!m_state.isLoading()) {
        rebuildList();
        // The list shows the state's selection, also one made before the list had rows.
        const QSignalBlocker blocker(m_list);
        for (int i = 0; i < m_list->count(); ++i) {
            const int index = m_list->item(i)->data(appRole).toInt();
            // The index is tested first, as at(-1) for a heading would be out of range. An empty
            // selection equals no application, so all rows are then deselected; a choice the
            // search has filtered out has no row to mark.
            const bool chosen = index >= 0 && m_state.selected() == m_listed.at(index);
            if (chosen != m_list->item(i)->isSelected())
                m_list->item(i)->setSelected(chosen);
        }
        m_empty->setVisible(m_listed.isEmpty());
        m_empty->setGeometry(m_list->viewport()->rect());
    }

    // This follows the visible selection, so the preview also goes away when the search hides the
    // chosen application.
    const auto preset = m_state.selectedPreset();
    m_preview->setVisible(preset.has_value());
    // takeAt hands over the item but does not delete its widget, so both are deleted here. A
    // mapping's line is a nested layout and is emptied first, or its labels would stay behind in
    // the card; for such an item widget() is null and deleting that does nothing.
    while (QLayoutItem* item = m_previewRows->takeAt(0)) {
        if (item->layout()) {
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    if (preset) {
        const auto preview = m_state.preview(*preset);
        // A preset may exist and still have nothing to add, in which case the card says so instead
        // of staying blank.
        if (preview.isEmpty()) {
            auto* none = new ProductLabel(
                QStringLiteral("No presets can be added. Existing mappings and addresses will be kept."), m_preview);
            none->setColour(ProductPalette::secondary);
            none->setWordWrap(true);
            m_previewRows->addWidget(none);
        }
        for (const auto& mapping : preview) {
            auto* line = new QHBoxLayout;
            line->addWidget(new ProductLabel(displayTitle(mapping.action), m_preview));
            line->addStretch(1);
            auto* address = new ProductLabel(mapping.address, m_preview);
            address->setFont(ProductFont::monospaced(10));
            line->addWidget(address);
            m_previewRows->addLayout(line);
        }
        if (WorkspacePickerState::previewStartsAtFixedSlide(preview)) {
            auto* note = new ProductLabel(
                QStringLiteral("Go to Slide starts at fixed slide 1. Change the slide in the mapping editor."),
                ProductFont::caption, m_preview);
            note->setColour(ProductPalette::secondary);
            note->setWordWrap(true);
            m_previewRows->addWidget(note);
        }
    }

    ScreenReader::setSpokenText(m_error, m_state.error());
    m_error->setVisible(!m_state.error().isEmpty());
    // The plain add stays in its place, off until a shown row is chosen, so the row of answers never shifts.
    m_addEmpty->setEnabled(m_state.canAddEmpty());
    // Visibility depends on the selection having a preset, while a preset that cannot be added
    // leaves the button shown but disabled.
    m_addPresets->setVisible(m_state.showsAddWithPresets());
    m_addPresets->setEnabled(m_state.canAddWithPresets());
    // Return adds: with the presets where they can be added, else the application alone.
    const bool presetsDefault = m_state.showsAddWithPresets() && m_state.canAddWithPresets();
    // One of the two is the default afterwards. With nothing chosen that is the disabled plain
    // add, so Return adds nothing.
    m_addPresets->setDefault(presetsDefault);
    m_addEmpty->setDefault(!presetsDefault);
}
