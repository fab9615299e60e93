#pragma once

#include "atspi/BusClient.hpp"
#include "atspi/MenuBusTestEnvironment.hpp"
#include "shell/ShownMainWindow.hpp"

#include "Platform/AtSpi/AtSpiAccessibility.hpp"

#include <QAccessible>

#include <memory>
#include <optional>

// Quorvel's main window shown over the suite's private accessibility bus, and a client of that bus in this process,
// as Orca is given it. A fixture whose tests press no keys clears takesKeyboard before SetUp.
class OwnWindowOnBus : public ShownMainWindow {
protected:
    void SetUp() override {
        if (const auto reason = MenuBusTestEnvironment::unavailable())
            GTEST_SKIP() << reason->toStdString();
        // Turned on as Settings turns it on. Qt's bridge reads the bus's state once, when it starts, which is when
        // something first asks about accessibility: only once the bus is on.
        host.requestEnable();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.isEnabled(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) << "Qt's bridge did not start";
        ShownMainWindow::SetUp();
        const auto address = BusClient::busAddress();
        ASSERT_TRUE(address);
        client = std::make_unique<BusClient>(*address);
        ASSERT_TRUE(client->isConnected());
        std::optional<Node> found;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (found = client->ownApplication()).has_value(); }, 10000));
        application = *found;
    }

    AtSpiAccessibility host;
    std::unique_ptr<BusClient> client;
    Node application;
};
