/*
 * Builds the launcher window on fake services and a loopback endpoint, without showing it, and
 * checks that the edition "steam" appears as "Steam" in its title.
 */
#include "launcher.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

TEST(LauncherWindow, Builds) {
    duskpine::testing::FakePlatform platform;
    duskpine::testing::FakeDesktop desktop;
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    duskpine::Launcher launcher(QStringLiteral("steam"), endpoint, platform.services, desktop);
    EXPECT_EQ(launcher.windowTitle(), QStringLiteral("DuskPine Launcher \u2014 Steam"));
}
