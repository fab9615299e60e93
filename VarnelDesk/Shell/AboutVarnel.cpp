#include "Shell/AboutVarnel.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"
#include "ViewKit/BrandTile.hpp"
#include "ViewKit/LinkButton.hpp"
#include "ViewKit/ProductFont.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/State/VarnelRelease.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

AboutVarnel::AboutVarnel(std::function<void(const QString&)> openWindow, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About Quorvel"));
    setMinimumSize(435, 320);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(12);
    brand->addStretch(1);
    brand->addWidget(new BrandTile(64, this));
    QFont titleFont = ProductFont::font(ProductFont::largeTitle);
    titleFont.setBold(true);
    auto* name = new ProductLabel(QStringLiteral("Quorvel"), this);
    name->setFont(titleFont);
    brand->addWidget(name);
    brand->addStretch(1);
    stack->addLayout(brand);

    auto* release = new ProductLabel(VarnelRelease::line(), this);
    release->setObjectName(QStringLiteral("aboutRelease"));
    release->setColour(ProductPalette::secondary);
    release->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(release);

    auto* tagline =
        new ProductLabel(QStringLiteral("A Linux companion app for SOLOstudio PRO and other OSC controllers."), this);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setWordWrap(true);
    stack->addWidget(tagline);

    auto* store = new LinkButton(QStringLiteral("SOLOstudio PRO on the App Store"), this);
    store->setObjectName(QStringLiteral("aboutStoreLink"));
    connect(store, &QPushButton::clicked, this, [] { platform().workspace().openUrl(QUrl(storeAddress)); });
    stack->addWidget(store, 0, Qt::AlignLeft);

    auto* whatsNew = new QPushButton(QStringLiteral("What\u2019s New"), this);
    whatsNew->setObjectName(QStringLiteral("aboutWhatsNew"));
    whatsNew->setAutoDefault(false);
    connect(whatsNew, &QPushButton::clicked, this,
            [openWindow = std::move(openWindow)] { openWindow(QStringLiteral("changelog")); });
    stack->addWidget(whatsNew, 0, Qt::AlignLeft);
    stack->addStretch(1);
}
