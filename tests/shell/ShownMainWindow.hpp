#pragma once

#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "support/FakeDesktop.hpp"
#include "support/IdlePermissions.hpp"
#include "support/LoopbackSocket.hpp"
#include "support/RunTask.hpp"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The main window shown and active over a document of the test's own, on the fake desktop. Unless a test arranges
// another, the document holds two mappings, "Stop" (/keynote/stop) and "Pause" (/spotify/pause), and two scripts:
// "Lights" (/lights/on), switched on and waiting for approval, and "Fog" (/fog), switched off.
class ShownMainWindow : public ::testing::Test {
protected:
    static LocalAction script(const QString& name, const QString& address, bool enabled) {
        LocalAction action;
        action.setName(name);
        action.setAddress(address);
        action.setLanguage(LocalAction::Language::shell);
        action.setSource(QStringLiteral("echo hi"));
        action.setEnabled(enabled);
        return action;
    }

    // What the window's menus do; nothing unless a fixture says.
    virtual ApplicationCommands commands() { return {}; }

    virtual void arrange(VarnelSettings& settings) {
        settings.mappings = {Mapping(QStringLiteral("/keynote/stop"), Action::keynoteStop),
                             Mapping(QStringLiteral("/spotify/pause"), Action::spotifyPause)};
        settings.mappings[0].displayName = QStringLiteral("Stop");
        settings.mappings[1].displayName = QStringLiteral("Pause");
        settings.setLocalActions({script(QStringLiteral("Lights"), QStringLiteral("/lights/on"), true),
                                  script(QStringLiteral("Fog"), QStringLiteral("/fog"), false)});
    }

    void SetUp() override {
        VarnelModel::Collaborators collaborators;
        collaborators.terminate = [] {};
        model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
        VarnelSettings settings = model->settings();
        // The receiver, when a test starts it, takes a port nothing else on the machine holds.
        settings.port = LoopbackSocket::freePort();
        arrange(settings);
        model->save(settings, true);
        window = std::make_unique<MainWindow>(*model, permissions, nullptr, commands());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (!takesKeyboard)
            return;
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Shows the section once the permission probes it starts have answered (they answer from a worker thread).
    void show(ProductSection section) {
        window->content()->setSection(section);
        ASSERT_TRUE(waitUntil([&] {
            const auto& statuses = permissions.statuses();
            return std::none_of(statuses.cbegin(), statuses.cend(), [](const auto& entry) {
                return entry.second.kind() == ProductPermissions::Status::Kind::checking;
            });
        }));
        drainMainThread();
    }
    void showFlatMappings() {
        show(ProductSection::mappings);
        window->findChild<SegmentedControl*>(QStringLiteral("mappingLayout"))->setCurrentIndex(1);
        drainMainThread();
    }
    // The document as stored.
    VarnelSettings stored() {
        return VarnelSettings::fromJson(VarnelModel::storedDocument(desktop.keyValueStore()).value_or(QByteArray()));
    }

    // The window is made the active one, for the keyboard (on an X server with no window manager it may not be).
    bool takesKeyboard = true;
    FakeDesktop desktop;
    ProductPermissions permissions = idlePermissions();
    std::unique_ptr<VarnelModel> model;
    std::unique_ptr<MainWindow> window;
};
