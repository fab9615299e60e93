#include "Shell/AboutVarnel.hpp"

#include "Platform/Applications.hpp"
#include "Platform/Platform.hpp"
#include "ViewKit/BrandTile.hpp"
#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/State/VarnelRelease.hpp"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

AboutVarnel::AboutVarnel(std::function<void(const QString&)> openWindow, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About Quorvel"));
    setMinimumSize(435, 320);

    // Centred, as the desktop's own About windows are.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 20);
    stack->setSpacing(10);

    stack->addWidget(new BrandTile(64, this), 0, Qt::AlignHCenter);
    QFont titleFont = ProductFont::font(ProductFont::largeTitle);
    titleFont.setBold(true);
    auto* name = new ProductLabel(QStringLiteral("Quorvel"), this);
    name->setFont(titleFont);
    name->setAlignment(Qt::AlignHCenter);
    stack->addWidget(name);

    auto* release = new ProductLabel(VarnelRelease::line(), this);
    release->setObjectName(QStringLiteral("aboutRelease"));
    release->setColour(ProductPalette::secondary);
    release->setAlignment(Qt::AlignHCenter);
    release->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(release);

    auto* tagline =
        new ProductLabel(QStringLiteral("A Linux companion app for SOLOstudio PRO and other OSC controllers."), this);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setWordWrap(true);
    tagline->setAlignment(Qt::AlignHCenter);
    stack->addWidget(tagline);

    // SOLOstudio PRO is a macOS application: its page is in Apple's store.
    auto* store = new LinkButton(QStringLiteral("SOLOstudio PRO (for macOS)"), this);
    store->setObjectName(QStringLiteral("aboutStoreLink"));
    connect(store, &QPushButton::clicked, this, [] { platform().applications().openUrl(QUrl(storeAddress)); });
    stack->addWidget(store, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    auto* copyright =
        new ProductLabel(QStringLiteral("Copyright \u00A9 2026 the Quorvel developers. All rights reserved."),
                         ProductFont::caption, this);
    copyright->setObjectName(QStringLiteral("aboutCopyright"));
    copyright->setColour(ProductPalette::secondary);
    copyright->setAlignment(Qt::AlignHCenter);
    copyright->setWordWrap(true);
    stack->addWidget(copyright);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* whatsNew = buttons->addButton(QStringLiteral("What\u2019s New"), QDialogButtonBox::ActionRole);
    whatsNew->setObjectName(QStringLiteral("aboutWhatsNew"));
    whatsNew->setAutoDefault(false);
    connect(whatsNew, &QPushButton::clicked, this,
            [openWindow = std::move(openWindow)] { openWindow(QStringLiteral("changelog")); });
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeAbout"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    stack->addWidget(buttons);
    // Tab walks the window top to bottom, left to right: the link, What's New, Close.
    setTabOrder(store, whatsNew);
    setTabOrder(whatsNew, close);
    // Opens on its default, not on the first control of the chain (the store link).
    close->setFocus(Qt::OtherFocusReason);
}
