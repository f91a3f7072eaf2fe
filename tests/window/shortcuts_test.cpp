// The window's keys: F5 and Ctrl+R refresh exactly as the refresh button does.

#include "gui/server_list/refresh_cycle.h"
#include "gui/widgets/flat_button.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using duskpine::Launcher;

// The address is on the loopback, so a fetch fails without leaving the machine.
duskpine::Endpoint closed_port() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    return endpoint;
}

TEST(Shortcuts, F5AndCtrlRPressTheRefreshButton) {
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher(duskpine::Edition::steam, closed_port(), platform.services, desktop);
    // Made before show(), so the outcome of the window's first fetch can't be missed.
    QSignalSpy shown(&launcher, &Launcher::outcome_shown);
    launcher.show();
    launcher.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher));

    struct Keys {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Keys& keys :
         {Keys{"F5", Qt::Key_F5, Qt::NoModifier}, Keys{"Ctrl+R", Qt::Key_R, Qt::ControlModifier}}) {
        SCOPED_TRACE(keys.name);
        // Each fetch (to a closed port) has failed before the next key.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !shown.isEmpty(); }, duskpine::testing::EVENT_WAIT_MS));
        // Emptied here, so the next round waits for the outcome of the fetch this key starts and
        // not for an older one.
        shown.clear();

        // New spies in each round start from zero, so a count of 1 belongs to this key alone.
        QSignalSpy pressed(launcher.refresh_button(), &QAbstractButton::clicked);
        QSignalSpy fetching(&launcher.refresh_cycle(),
                            &duskpine::server_list::RefreshCycle::fetching);
        QTest::keyClick(&launcher, keys.key, keys.modifiers);
        // Both counts are read with no wait in between, so the click and the start of the fetch
        // must happen within the key event itself.
        EXPECT_EQ(pressed.count(), 1);
        EXPECT_EQ(fetching.count(), 1);
    }
}

} // namespace
