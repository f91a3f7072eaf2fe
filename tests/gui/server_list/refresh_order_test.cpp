// The refresh cycle's rules about order, through its fetcher seam: the real window, fed by a
// fetcher whose answers the test gives when it likes, so that every order of overlapping answers
// is checked exactly, with no service to time.

#include "gui/cards/card_list.h"
#include "gui/server_list/list_fetcher.h"
#include "gui/server_list/refresh_cycle.h"
#include "support/table.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using duskpine::Launcher;
using duskpine::server_list::ListFetcher;
using duskpine::server_list::RefreshCycle;
using duskpine::server_list::ServerListDocument;

const QString FAILED = QStringLiteral("Não foi possível atualizar. Nova tentativa em 20 segundos.");

// Keeps each fetch until the test answers it.
class CannedFetcher final : public ListFetcher {
public:
    struct Pending {
        Succeeded succeeded;
        Failed failed;
    };
    void fetch(duskpine::server_list::ViewSnapshot, Succeeded succeeded, Failed failed) override {
        pending.push_back({std::move(succeeded), std::move(failed)});
    }
    void list(std::size_t fetch, int servers, int refresh_seconds) {
        ServerListDocument document;
        for (int i = 0; i < servers; ++i) {
            duskpine::server_list::ServerRecord record;
            record.name = "Servidor " + std::to_string(i + 1);
            document.top.push_back(record);
        }
        document.refresh_seconds = refresh_seconds;
        const auto shared = duskpine::server_list::share(std::move(document));
        pending.at(fetch).succeeded(shared, duskpine::server_list::prepare_view(*shared));
    }
    void fail(std::size_t fetch) { pending.at(fetch).failed(QStringLiteral("HTTP 500")); }

    std::vector<Pending> pending;
};

class RefreshOrder : public ::testing::Test {
protected:
    void SetUp() override {
        duskpine::Endpoint endpoint;
        endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
        launcher = std::make_unique<Launcher>(duskpine::Edition::steam, endpoint, platform.services,
                                              desktop);
        launcher->refresh_cycle().set_fetcher(&fetcher);
        outcomes = std::make_unique<QSignalSpy>(launcher.get(), &Launcher::outcome_shown);
        superseded =
            std::make_unique<QSignalSpy>(&launcher->refresh_cycle(), &RefreshCycle::superseded);
    }
    // The window's own first fetch, and one more started by the refresh button.
    void two_fetches() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.pending.size() == 1; },
                                    duskpine::testing::EVENT_WAIT_MS));
        launcher->refresh_cycle().refresh();
        ASSERT_EQ(fetcher.pending.size(), 2U);
    }
    int cards() const { return launcher->cards()->count(); }
    QString status() const { return launcher->status()->text(); }
    int next_refresh_ms() const { return launcher->refresh_cycle().after_id().interval(); }

    CannedFetcher fetcher;
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<QSignalSpy> outcomes;
    std::unique_ptr<QSignalSpy> superseded;
};

TEST_F(RefreshOrder, ANewerListThenAnOlderOneKeepsTheNewer) {
    ASSERT_NO_FATAL_FAILURE(two_fetches());
    fetcher.list(1, 3, 30);
    fetcher.list(0, 1, 90);
    EXPECT_EQ(outcomes->count(), 1);
    EXPECT_EQ(superseded->count(), 1);
    EXPECT_EQ(cards(), 3);
    EXPECT_EQ(next_refresh_ms(), 30000);
}

TEST_F(RefreshOrder, AnOlderFailureAfterANewerListIsDropped) {
    ASSERT_NO_FATAL_FAILURE(two_fetches());
    fetcher.list(1, 2, 30);
    fetcher.fail(0);
    EXPECT_EQ(superseded->count(), 1);
    EXPECT_EQ(cards(), 2);
    EXPECT_NE(status(), FAILED);
    EXPECT_EQ(next_refresh_ms(), 30000);
}

TEST_F(RefreshOrder, AnOlderListAfterANewerFailureIsShown) {
    ASSERT_NO_FATAL_FAILURE(two_fetches());
    fetcher.fail(1);
    EXPECT_EQ(status(), FAILED);
    EXPECT_EQ(next_refresh_ms(), 20000);
    fetcher.list(0, 4, 45);
    EXPECT_EQ(outcomes->count(), 2);
    EXPECT_EQ(superseded->count(), 0);
    EXPECT_EQ(cards(), 4);
    EXPECT_EQ(next_refresh_ms(), 45000);
}

TEST_F(RefreshOrder, AnswersInTheirOwnOrderAreEachShown) {
    ASSERT_NO_FATAL_FAILURE(two_fetches());
    fetcher.list(0, 1, 30);
    EXPECT_EQ(cards(), 1);
    fetcher.list(1, 5, 60);
    EXPECT_EQ(outcomes->count(), 2);
    EXPECT_EQ(cards(), 5);
    EXPECT_EQ(next_refresh_ms(), 60000);
}

TEST_F(RefreshOrder, NoFetchReachesTheNetworkBeforeTheFirstFrame) {
    // Built but never shown, the window lets its fetch go once the event loop runs; until then
    // even a refresh asked for at once waits.
    launcher->refresh_cycle().refresh();
    EXPECT_TRUE(fetcher.pending.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.pending.size() == 2; },
                                duskpine::testing::EVENT_WAIT_MS));
}

} // namespace
