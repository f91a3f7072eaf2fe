// The network module that the Linux launcher loads once its first frame is drawn: the program
// starts without Qt Network, and the parts that the module hands over fetch the list and ask a
// game server, across the module's boundary.

#include "core/query/a2s.h"
#include "gui/network/network.h"
#include "support/game_servers.h"
#include "support/local_service.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using duskpine::network::Network;

TEST(NetworkModule, TheProgramLoadsNoQtNetworkToStart) {
    // ldd lists every library the loader maps with the program's module, those its libraries
    // need included.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(DUSKPINE_PROGRAM_MODULE)});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    ASSERT_EQ(ldd.exitCode(), 0);
    const QByteArray libraries = ldd.readAllStandardOutput();
    EXPECT_TRUE(libraries.contains("libQt6Widgets")) << libraries.constData();
    EXPECT_FALSE(libraries.contains("libQt6Network")) << libraries.constData();
}

TEST(NetworkModule, ItsPartsFetchTheListAndAskAGameServer) {
    Network* network = duskpine::network::load_module(
        {QStringLiteral("/nonexistent-folder"), QStringLiteral(DUSKPINE_BUILD_DIR)});
    ASSERT_NE(network, nullptr);

    duskpine::testing::LocalService service;
    ASSERT_TRUE(service.start());
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();
    QObject owner;
    std::optional<std::size_t> listed;
    std::optional<QString> failed;
    network->list_fetcher(endpoint, &owner)
        ->fetch(
            {},
            [&](const duskpine::server_list::SharedDocument& document,
                const duskpine::server_list::PreparedView&) { listed = document->top.size(); },
            [&](const QString& reason) { failed = reason; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed || failed; }, 60000));
    ASSERT_FALSE(failed) << failed->toStdString();
    EXPECT_GT(*listed, 0u);

    duskpine::testing::GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("reply=source")}));
    const auto transport = network->query_transport();
    bool ready = false;
    transport->set_handlers([&] { ready = true; }, {});
    const std::string request = duskpine::query::info_request();
    transport->send("127.0.0.1", static_cast<quint16>(servers.port(0)), request);
    std::string from;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (ready)
                transport->read(
                    [&](const std::string& sender, std::string_view) { from = sender; });
            return !from.empty();
        },
        60000));
    EXPECT_EQ(from, "127.0.0.1:" + std::to_string(servers.port(0)));
}

TEST(NetworkModule, TheProgramsSourceLoadsItOnAWorkerAndAnswersOnTheUiThread) {
    duskpine::network::set_module_source({QStringLiteral(DUSKPINE_BUILD_DIR)});
    bool gone_answered = false;
    auto* gone = new QObject;
    duskpine::network::when_ready(gone, [&](Network*) { gone_answered = true; });
    delete gone;
    QObject context;
    std::optional<Network*> answer;
    QThread* answered_on = nullptr;
    duskpine::network::when_ready(&context, [&](Network* network) {
        answer = network;
        answered_on = QThread::currentThread();
    });
    // Not at once: the module is being loaded meanwhile.
    EXPECT_FALSE(answer);
    EXPECT_EQ(duskpine::network::get(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
    EXPECT_NE(*answer, nullptr);
    EXPECT_EQ(answered_on, QCoreApplication::instance()->thread());
    EXPECT_FALSE(gone_answered);
    EXPECT_EQ(duskpine::network::get(), *answer);
}

} // namespace
