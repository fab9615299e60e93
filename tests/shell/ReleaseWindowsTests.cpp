#include "Shell/AboutVarnel.hpp"
#include "Shell/VarnelChangelogView.hpp"

#include "support/RunTask.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ChangelogView, ShowsMarkupAsTypedAndTheShippedChangelogWhenShown) {
    VarnelChangelogView view;
    view.setContent(QStringLiteral("## <b>x</b><img src=x>\n- **bold**"));
    QStringList shown;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        shown.append(label->text());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("<b>x</b><img src=x>"), QStringLiteral("\u2022 **bold**")}));

    QSignalSpy loaded(&view, &VarnelChangelogView::loaded);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_TRUE(view.content().contains(QStringLiteral("## 1.0.0")));
}

TEST(AboutWindow, ShowsTheReleaseAndOpensWhatsNew) {
    QStringList opened;
    AboutVarnel about([&](const QString& identifier) { opened.append(identifier); });
    EXPECT_TRUE(
        about.findChild<QLabel*>(QStringLiteral("aboutRelease"))->text().startsWith(QStringLiteral("Version 1.0.0")));
    QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("aboutWhatsNew")), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("changelog")});
}

} // namespace
