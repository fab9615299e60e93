#include "screens/Screens.hpp"

#include "ViewKit/BrandTile.hpp"
#include "ViewKit/CopyButton.hpp"
#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductBrand.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductColumns.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductSectionHeading.hpp"
#include "ViewKit/ProductStyle.hpp"
#include "ViewKit/ProminentButton.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

// The tray's status icon as the panel of the window's scheme would show it.
class StatusIconView final : public QWidget {
public:
    explicit StatusIconView(ReceiverIconState state) : m_state(state) { setFixedSize(23, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, ProductBrand::statusIcon(m_state, ProductPalette::isDark(palette()), 2.0));
    }

private:
    ReceiverIconState m_state;
};

// The tray's icon in each state on the panels desktops ship, light to dark, at its size and magnified four times; each
// row drawn as the desktop's scheme would guess it (the last two rows guess wrong).
class TrayIconPanels final : public QWidget {
public:
    TrayIconPanels() { setFixedSize(3 * (23 + 92 + 24) + 24, 6 * 80); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const std::array<std::pair<QColor, bool>, 6> panels{{{QColor(0xf6f5f4), false},
                                                             {QColor(0xdcdad5), false},
                                                             {QColor(0x303030), true},
                                                             {QColor(Qt::black), true},
                                                             {QColor(0xdcdad5), true},
                                                             {QColor(0x303030), false}}};
        int y = 0;
        for (const auto& [panel, dark] : panels) {
            painter.fillRect(QRect(0, y, width(), 80), panel);
            int x = 12;
            for (const auto state :
                 {ReceiverIconState::stopped, ReceiverIconState::running, ReceiverIconState::error}) {
                const QPixmap icon = ProductBrand::statusIcon(state, dark, 1.0);
                painter.drawPixmap(x, y + 31, icon);
                painter.drawPixmap(QRect(x + 23 + 8, y + 4, 92, 72), ProductBrand::statusIcon(state, dark, 4.0));
                x += 23 + 92 + 24;
            }
            y += 80;
        }
    }
};

// Every piece of the kit on one canvas, for judging them side by side in both schemes.
std::unique_ptr<QWidget> gallery() {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    layout->addWidget(new ProductHeading(QStringLiteral("View Kit"), QStringLiteral("Every piece, in one place."),
                                         QStringLiteral("view-grid")));

    auto* general = new ProductCard;
    general->contentLayout()->addWidget(
        new ProductSectionHeading(QStringLiteral("General"), QStringLiteral("preferences-system")));
    auto* on = new SwitchToggle(QStringLiteral("Start receiver when Quorvel opens"));
    on->setChecked(true);
    general->contentLayout()->addWidget(on);
    general->contentLayout()->addWidget(new SwitchToggle(QStringLiteral("Open Quorvel at login")));
    auto* unavailable = new SwitchToggle(QStringLiteral("Restore ZEDI external output"));
    unavailable->setEnabled(false);
    general->contentLayout()->addWidget(unavailable);
    auto* caption = new ProductLabel(QStringLiteral("Impress → SOLOstudio PRO"), ProductFont::callout);
    caption->setColour(ProductPalette::secondary);
    general->contentLayout()->addWidget(caption);

    auto* status = new ProductCard;
    status->contentLayout()->addWidget(
        new ProductSectionHeading(QStringLiteral("Status"), QStringLiteral("dialog-information")));
    for (auto [text, colour] :
         {std::pair{"Enabled", ProductPalette::success}, std::pair{"Approval required", ProductPalette::warning},
          std::pair{"Application unavailable", ProductPalette::error}}) {
        auto* line = new ProductLabel(QString::fromUtf8(text));
        line->setColour(colour);
        status->contentLayout()->addWidget(line);
    }
    auto* icons = new QHBoxLayout;
    for (auto state : {ReceiverIconState::stopped, ReceiverIconState::running, ReceiverIconState::error})
        icons->addWidget(new StatusIconView(state));
    icons->addWidget(new BrandTile(40));
    icons->addStretch(1);
    status->contentLayout()->addLayout(icons);
    layout->addWidget(new ProductColumns(general, status));

    auto* controls = new ProductCard;
    controls->contentLayout()->addWidget(
        new ProductSectionHeading(QStringLiteral("Appearance"), QStringLiteral("display-brightness")));
    auto* row = new QHBoxLayout;
    auto* segments = new SegmentedControl({QStringLiteral("System"), QStringLiteral("Dark"), QStringLiteral("Light")});
    segments->setCurrentIndex(1);
    row->addWidget(segments);
    row->addWidget(new CopyButton(QStringLiteral("Copy Address"), QStringLiteral("/keynote/next")));
    auto* button = new QPushButton(QStringLiteral("Apply Port"));
    button->setAutoDefault(false);
    row->addWidget(button);
    row->addStretch(1);
    controls->contentLayout()->addLayout(row);

    // One button of each role, enabled and not, then fields: every control's measures side by side.
    auto* roles = new QHBoxLayout;
    roles->addWidget(new ProminentButton(QStringLiteral("Save Mapping")));
    auto* cannotSave = new ProminentButton(QStringLiteral("Save Mapping"));
    cannotSave->setEnabled(false);
    roles->addWidget(cannotSave);
    auto* remove = new QPushButton(QStringLiteral("Delete"));
    ProductStyle::setButtonRole(remove, ProductStyle::ButtonRole::destructive);
    roles->addWidget(remove);
    auto* off = new QPushButton(QStringLiteral("Test Action"));
    off->setEnabled(false);
    roles->addWidget(off);
    roles->addWidget(new LinkButton(QStringLiteral("Connection Guide")));
    roles->addStretch(1);
    controls->contentLayout()->addLayout(roles);
    auto* fields = new QHBoxLayout;
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Search mappings"));
    field->setAccessibleName(QStringLiteral("Search mappings"));
    fields->addWidget(field);
    auto* locked = new QLineEdit(QStringLiteral("9000"));
    locked->setEnabled(false);
    locked->setAccessibleName(QStringLiteral("Local UDP port"));
    fields->addWidget(locked);
    auto* choice = new QComboBox;
    choice->addItems({QStringLiteral("Shell"), QStringLiteral("AppleScript")});
    fields->addWidget(choice);
    controls->contentLayout()->addLayout(fields);
    layout->addWidget(controls);

    auto* attention = new ProductCard(ProductPalette::attentionWash);
    attention->contentLayout()->addWidget(new ProductLabel(QStringLiteral("<b>Markup</b> stays as typed.")));
    layout->addWidget(attention);
    layout->addStretch(1);
    return page;
}

std::vector<ScreenShot> viewKitShots() {
    return {{"viewkit-gallery", QSize(760, 640), [](ScreenContext&) { return gallery(); }},
            {"tray-icons", QSize(),
             [](ScreenContext&) -> std::unique_ptr<QWidget> { return std::make_unique<TrayIconPanels>(); }}};
}

} // namespace

QUORVEL_SCREENS(ViewKit, viewKitShots());
