// The refresh cycle end to end: the real window against the local HTTPS service.

#include "gui/cards/card_list.h"
#include "gui/server_list/refresh_cycle.h"
#include "support/local_service.h"
#include "support/log_capture.h"
#include "support/table.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLabel>
#include <QRunnable>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace {

using duskpine::Launcher;
using duskpine::testing::LocalService;
using nlohmann::json;

const QString FETCHING = QStringLiteral("Atualizando lista de servidores...");
const QString FAILED = QStringLiteral("Não foi possível atualizar. Nova tentativa em 20 segundos.");
const QString NO_CONNECTION =
    QStringLiteral("Sem conexão com a API DuskPine.\nVerifique sua internet e tente novamente.");

QByteArray three_servers() {
    return LocalService::document_from(json::parse(R"({
        "top": [
            {"name": "Arena Nordeste #1", "address": "203.0.113.7:27015", "online": true},
            {"name": "Só Headshot", "online": false},
            {"name": "Tropa de Elite"}
        ]
    })"));
}

class ListRefresh : public ::testing::Test {
protected:
    // Called as ASSERT_NO_FATAL_FAILURE(start(...)): when the service doesn't start there is no
    // launcher, and the test must stop there.
    void start(const QByteArray& document, const QString& mode = QStringLiteral("ok"),
               int wait_ms = 3000) {
        ASSERT_TRUE(service.start(document, mode));
        duskpine::Endpoint endpoint;
        endpoint.url = service.url();
        endpoint.extra_ca_file = service.ca_file();
        endpoint.wait_timeout_ms = wait_ms;
        launcher = std::make_unique<Launcher>(duskpine::Edition::steam, endpoint, platform.services,
                                              desktop);
        outcomes = std::make_unique<QSignalSpy>(launcher.get(), &Launcher::outcome_shown);
    }

    // The window pointed at a port that nothing listens on: every fetch fails at once.
    void start_without_service() {
        duskpine::Endpoint endpoint;
        endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
        launcher = std::make_unique<Launcher>(duskpine::Edition::steam, endpoint, platform.services,
                                              desktop);
        outcomes = std::make_unique<QSignalSpy>(launcher.get(), &Launcher::outcome_shown);
    }

    // Waits for the next outcome of a fetch to be shown. A bound, not a speed: under Wine each
    // TLS handshake goes through its Schannel-to-GnuTLS bridge, and a redirect loop makes
    // dozens of them (about 10 s on an idle machine).
    void wait_for_outcomes(int count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes->count() >= count; }, 60000))
            << "only " << outcomes->count() << " of " << count << " outcomes arrived";
    }

    QString status() const { return launcher->status()->text(); }
    duskpine::server_list::CardList& cards() const { return *launcher->cards(); }
    QString message() const {
        auto* label = qobject_cast<QLabel*>(cards().item(0));
        return label ? label->text() : QString();
    }
    void expect_failure_state() const {
        EXPECT_EQ(status(), FAILED);
        ASSERT_EQ(cards().count(), 1);
        EXPECT_EQ(message(), NO_CONNECTION);
        EXPECT_TRUE(launcher->refresh_cycle().after_id().isActive());
        EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), 20000);
    }

    LocalService service;
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<QSignalSpy> outcomes;
};

TEST_F(ListRefresh, StartUpShowsTheSummaryAndSchedulesTheNextRefresh) {
    ASSERT_NO_FATAL_FAILURE(start(three_servers()));
    // The first refresh starts inside the constructor.
    EXPECT_EQ(status(), FETCHING);
    wait_for_outcomes(1);

    EXPECT_EQ(status(), QStringLiteral("1 servidor(es) online \u00b7 3 cadastrado(s) \u00b7 "
                                       "atualização automática a cada 20 segundos"));
    EXPECT_EQ(cards().count(), 3);
    EXPECT_TRUE(launcher->refresh_cycle().after_id().isActive());
    EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), 20000);
}

TEST_F(ListRefresh, SendsOnePlainGetWithTheLaunchersUserAgent) {
    ASSERT_NO_FATAL_FAILURE(start(three_servers()));
    wait_for_outcomes(1);
    EXPECT_EQ(service.last_user_agent(), QByteArray("DuskPine-Launcher/1.0"));
    EXPECT_TRUE(
        service.last_request_head().startsWith("GET /api/public/boost-servers HTTP/1.1\r\n"));
    EXPECT_EQ(service.request_count(), 1);
}

struct Fault {
    const char* label;
    const char* mode;
    const char* body; // served instead of a valid list when set
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Fault)

class FailedFetch : public ListRefresh, public ::testing::WithParamInterface<Fault> {};

TEST_P(FailedFetch, ShowsTheFailureStateOnceAndRetriesIn20Seconds) {
    const Fault& fault = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(fault.body ? QByteArray(fault.body) : three_servers(),
                                  QString::fromLatin1(fault.mode), 1500));
    wait_for_outcomes(1);
    expect_failure_state();

    // A further failure keeps the single message.
    launcher->refresh_cycle().refresh();
    EXPECT_EQ(status(), FETCHING);
    wait_for_outcomes(2);
    expect_failure_state();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedFetch,
    ::testing::Values(Fault{"NotFound", "404", nullptr}, Fault{"ServerError", "500", nullptr},
                      Fault{"HtmlPage", "html", nullptr}, Fault{"Hang", "hang", nullptr},
                      Fault{"HangAfterHeaders", "hang-after-headers", nullptr},
                      Fault{"CutShort", "truncated", nullptr},
                      Fault{"RedirectLoop", "redirect-loop", nullptr},
                      Fault{"RedirectToPlainHttp", "redirect-http", nullptr},
                      Fault{"UntrustedCertificate", "untrusted", nullptr},
                      Fault{"NotJson", "ok", "{\"top\": ["},
                      Fault{"ArrayBody", "ok", "[{\"name\": \"x\"}]"},
                      Fault{"TopNotArray", "ok", "{\"top\": {\"name\": \"x\"}}"},
                      Fault{"ElementNotObject", "ok", "{\"top\": [{\"name\": \"x\"}, 7]}"}),
    duskpine::testing::RowName());

// The status text is the same for every failure; its tooltip says what went wrong.
struct Reason {
    const char* label;
    const char* mode;
    int wait_ms; // the longest wait for data
    const char* reason;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Reason)

class FailureReason : public ListRefresh, public ::testing::WithParamInterface<Reason> {};

TEST_P(FailureReason, IsInTheStatusLinesTooltip) {
    ASSERT_NO_FATAL_FAILURE(
        start(three_servers(), QString::fromLatin1(GetParam().mode), GetParam().wait_ms));
    wait_for_outcomes(1);
    expect_failure_state();
    EXPECT_TRUE(launcher->status()->toolTip().contains(QString::fromLatin1(GetParam().reason)))
        << launcher->status()->toolTip().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailureReason,
    ::testing::Values(Reason{"Status", "500", 1500, "HTTP status 500"},
                      Reason{"Timeout", "hang", 1500, "no answer within 1500 ms"},
                      Reason{"NotAList", "html", 1500, "not a server list"},
                      // A body past the bound fails the fetch while it arrives. The waits are
                      // long, so that a time-out can't be what ends these fetches.
                      // Announced as 200 MiB, then silence: only the declared length can end it.
                      Reason{"DeclaredLength", "long-length", 60000, "(Content-Length 209715200)"},
                      // Records that never stop coming, none of them late.
                      Reason{"Endless", "endless", 60000,
                             "the body is longer than 16777216 bytes"}),
    duskpine::testing::RowName());

using duskpine::testing::LogCapture;

// The path of an extra CA file that can't be read is in the log, beside the failure it causes.
TEST_F(ListRefresh, AnUnreadableExtraCaFileIsLoggedWithItsPath) {
    LogCapture::lines().clear();
    const LogCapture log;
    ASSERT_TRUE(service.start(three_servers(), QStringLiteral("ok")));
    const QString missing = QString::fromStdString(platform.path("Jogos do João/ca.pem"));
    duskpine::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = missing;
    launcher =
        std::make_unique<Launcher>(duskpine::Edition::steam, endpoint, platform.services, desktop);
    outcomes = std::make_unique<QSignalSpy>(launcher.get(), &Launcher::outcome_shown);
    wait_for_outcomes(1);
    EXPECT_EQ(status(), FAILED);
    EXPECT_TRUE(log.contains(missing)) << LogCapture::lines().join(u'\n').toStdString();
}

struct Refused {
    const char* label;
    std::string body;
    const char* reason;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Refused)

class RefusedList : public ListRefresh, public ::testing::WithParamInterface<Refused> {};

// The bound a document broke reaches whoever looks closer: the tooltip and the log.
TEST_P(RefusedList, SaysWhichBoundInTheTooltipAndTheLog) {
    LogCapture::lines().clear();
    const LogCapture log;
    ASSERT_NO_FATAL_FAILURE(start(QByteArray::fromStdString(GetParam().body)));
    wait_for_outcomes(1);
    expect_failure_state();
    const QString reason = QString::fromLatin1(GetParam().reason);
    EXPECT_TRUE(launcher->status()->toolTip().contains(reason))
        << launcher->status()->toolTip().toStdString();
    EXPECT_TRUE(log.contains(reason)) << LogCapture::lines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bounds, RefusedList,
                         ::testing::Values(Refused{"TooDeep",
                                                   R"({"top": [{"name": )" + std::string(70, '[') +
                                                       std::string(70, ']') + "}]}",
                                                   "nests deeper than 64 levels"},
                                           // A million and one arrays in a member that is read.
                                           Refused{"TooLarge",
                                                   R"({"refresh_seconds": [)" +
                                                       [] {
                                                           std::string many = "[]";
                                                           for (int i = 0; i < 1000000; ++i)
                                                               many += ",[]";
                                                           return many;
                                                       }() +
                                                       "]}",
                                                   "more than 1000000 arrays and objects"}),
                         duskpine::testing::RowName());

TEST_F(ListRefresh, NoServiceAtAllIsAFailureToo) {
    start_without_service();
    wait_for_outcomes(1);
    expect_failure_state();
}

struct Encoding {
    const char* label;
    const char* mode;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Encoding)

class AcceptedAnswer : public ListRefresh, public ::testing::WithParamInterface<Encoding> {};

TEST_P(AcceptedAnswer, IsShownAsTheList) {
    ASSERT_NO_FATAL_FAILURE(start(three_servers(), QString::fromLatin1(GetParam().mode), 1000));
    wait_for_outcomes(1);
    EXPECT_EQ(cards().count(), 3);
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 servidor(es) online")));
}

// Dripping takes longer than one wait allows in all, but never waits that long for data.
INSTANTIATE_TEST_SUITE_P(
    Answers, AcceptedAnswer,
    ::testing::Values(Encoding{"Utf8WithBom", "utf8-bom"}, Encoding{"Utf16WithBom", "utf16"},
                      Encoding{"Utf16BigEndian", "utf16be"}, Encoding{"Utf32WithBom", "utf32"},
                      Encoding{"Utf32BigEndian", "utf32be"}, Encoding{"Redirect", "redirect"},
                      Encoding{"Drip", "drip"}),
    duskpine::testing::RowName());

TEST_F(ListRefresh, SuccessAfterFailuresReplacesTheMessageWithTheList) {
    ASSERT_NO_FATAL_FAILURE(start(three_servers(), QStringLiteral("500")));
    wait_for_outcomes(1);
    launcher->refresh_cycle().refresh();
    wait_for_outcomes(2);
    expect_failure_state();

    service.set_mode(QStringLiteral("ok"));
    launcher->refresh_cycle().refresh();
    wait_for_outcomes(3);
    EXPECT_EQ(cards().count(), 3);
    EXPECT_EQ(message(), QString());
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 servidor(es) online")));
}

TEST_F(ListRefresh, FailureWhileAListIsShownKeepsTheList) {
    // The list's own interval differs from the retry's, so the retry must restart the timer.
    json document = json::parse(three_servers().toStdString());
    document["refresh_seconds"] = 45;
    ASSERT_NO_FATAL_FAILURE(start(LocalService::document_from(document)));
    wait_for_outcomes(1);
    ASSERT_EQ(launcher->refresh_cycle().after_id().interval(), 45000);
    const QWidget* first_card = cards().item(0);

    service.set_mode(QStringLiteral("500"));
    launcher->refresh_cycle().refresh();
    wait_for_outcomes(2);
    EXPECT_EQ(status(), FAILED);
    ASSERT_EQ(cards().count(), 3);
    EXPECT_EQ(cards().item(0), first_card);
    EXPECT_TRUE(launcher->refresh_cycle().after_id().isActive());
    EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), 20000);
}

TEST_F(ListRefresh, EmptyListShowsItsMessageAndTheDefaultInterval) {
    ASSERT_NO_FATAL_FAILURE(start("{}"));
    wait_for_outcomes(1);
    ASSERT_EQ(cards().count(), 1);
    EXPECT_EQ(message(), QStringLiteral("Nenhum servidor disponível no momento."));
    EXPECT_EQ(status(), QStringLiteral("0 servidor(es) online \u00b7 0 cadastrado(s) \u00b7 "
                                       "atualização automática a cada 20 segundos"));
    EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), 20000);
}

TEST_F(ListRefresh, OverlappingRefreshesEachDeliverTheirOutcome) {
    ASSERT_NO_FATAL_FAILURE(start(three_servers()));
    wait_for_outcomes(1);
    QSignalSpy superseded(&launcher->refresh_cycle(),
                          &duskpine::server_list::RefreshCycle::superseded);
    launcher->refresh_cycle().refresh();
    launcher->refresh_cycle().refresh();
    // Each is shown, unless the second one's list came first: then the first one's is dropped.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return outcomes->count() + superseded.count() == 3; }, 15000));
    EXPECT_GE(outcomes->count(), 2);
    EXPECT_EQ(service.request_count(), 3);
    EXPECT_EQ(cards().count(), 3);
}

// Closing neither waits for the fetch nor lets its outcome out afterwards: had the fetch lived
// on, it would hold its connection until its wait ran out and then fail, and the observer,
// which outlives the window, would hear of it.
TEST_F(ListRefresh, ClosingTheWindowDropsAFetchThatHangs) {
    // Far longer than the waits below, so that only a dropped fetch closes its connection.
    const int wait_ms = 300000;
    ASSERT_NO_FATAL_FAILURE(start(three_servers(), QStringLiteral("hang"), wait_ms));
    QObject observer;
    int late = 0;
    QObject::connect(&launcher->refresh_cycle(), &duskpine::server_list::RefreshCycle::listed,
                     &observer, [&] { ++late; });
    QObject::connect(&launcher->refresh_cycle(), &duskpine::server_list::RefreshCycle::failed,
                     &observer, [&] { ++late; });
    // The fetch connects, and the service holds it there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.connections().open == 1; }, 60000));
    ASSERT_EQ(outcomes->count(), 0);

    QElapsedTimer closing;
    closing.start();
    launcher.reset();
    // Not a speed goal: a close that waited for the fetch would take most of its wait.
    EXPECT_LT(closing.elapsed(), wait_ms / 2);

    // The fetch went with the window: its connection closes now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.connections().open == 0; }, 60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 0);
}

TEST_F(ListRefresh, RefreshTimerFiresTheNextFetch) {
    ASSERT_NO_FATAL_FAILURE(
        start(LocalService::document_from(json{{"refresh_seconds", 1}, {"top", json::array()}})));
    wait_for_outcomes(1);
    EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), 1000);
    // The automatic refresh fetches again without anyone pressing anything.
    wait_for_outcomes(2);
    EXPECT_EQ(service.request_count(), 2);
}

// How the interval is shown and scheduled, straight through render.
struct Interval {
    const char* label;
    const char* value; // the JSON text of refresh_seconds
    const char* shown;
    int delay_ms;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Interval)

class IntervalRule : public ListRefresh, public ::testing::WithParamInterface<Interval> {};

TEST_P(IntervalRule, IsShownAsReceivedAndScheduledAsConverted) {
    start_without_service();
    const std::string body =
        std::string(R"({"top": [{"online": 1}], "refresh_seconds": )") + GetParam().value + "}";
    const auto document = duskpine::server_list::read_document(body);
    ASSERT_TRUE(document);
    launcher->refresh_cycle().deliver(*document);
    EXPECT_EQ(status(), QStringLiteral("1 servidor(es) online \u00b7 1 cadastrado(s) \u00b7 "
                                       "atualização automática a cada ") +
                            QString::fromUtf8(GetParam().shown) + QStringLiteral(" segundos"));
    EXPECT_TRUE(launcher->refresh_cycle().after_id().isActive());
    EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), GetParam().delay_ms);
}

INSTANTIATE_TEST_SUITE_P(Intervals, IntervalRule,
                         ::testing::Values(Interval{"Whole", "45", "45", 45000},
                                           Interval{"Fraction", "12.7", "12.7", 12000},
                                           Interval{"WholeWrittenAsDouble", "30.0", "30.0", 30000},
                                           Interval{"Text", "\"30\"", "30", 30000},
                                           Interval{"TextWithFraction", "\"12.5\"", "12.5", 20000},
                                           Interval{"NotANumber", "\"abc\"", "abc", 20000},
                                           Interval{"Object", "{}", "{}", 20000},
                                           Interval{"Zero", "0", "0", 1000},
                                           Interval{"Negative", "-5", "-5", 1000},
                                           Interval{"BelowOneSecond", "0.5", "0.5", 1000},
                                           Interval{"Huge", "1e12", "1000000000000.0", 2147483647},
                                           Interval{"Null", "null", "20", 20000}),
                         duskpine::testing::RowName());

TEST_F(ListRefresh, OnlyOneRefreshIsEverPending) {
    start_without_service();
    wait_for_outcomes(1);
    // Many failing presses of the refresh button leave one pending retry, not one each.
    for (int i = 0; i < 5; ++i)
        launcher->refresh_cycle().refresh();
    wait_for_outcomes(6);
    EXPECT_EQ(launcher->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), 0);
    EXPECT_TRUE(launcher->refresh_cycle().after_id().isActive());
    EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), 20000);
}

// A list padded with white space to `size` bytes.
QByteArray padded_list(std::size_t size) {
    QByteArray body = three_servers();
    body.append(QByteArray(static_cast<qsizetype>(size) - body.size(), ' '));
    return body;
}

TEST_F(ListRefresh, BodyOfExactly16MiBIsReadAndOneByteMoreIsNot) {
    const std::size_t limit = duskpine::server_list::MAX_BODY_BYTES;
    ASSERT_NO_FATAL_FAILURE(start(padded_list(limit)));
    wait_for_outcomes(1);
    EXPECT_EQ(cards().count(), 3);

    service.set_document(padded_list(limit + 1));
    launcher->refresh_cycle().refresh();
    wait_for_outcomes(2);
    EXPECT_EQ(status(), FAILED);
    EXPECT_EQ(cards().count(), 3) << "the list shown before stays";
    EXPECT_TRUE(launcher->status()->toolTip().contains(QStringLiteral("longer than")));
}

// An older fetch whose outcome arrives after a newer list is shown: dropped, list or failure.
struct Late {
    const char* label;
    const char* mode; // how the first, slow fetch is answered
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Late)

class LateOutcome : public ListRefresh, public ::testing::WithParamInterface<Late> {};

TEST_P(LateOutcome, IsDroppedOnceANewerListIsShown) {
    const QByteArray old_list = LocalService::document_from(
        json{{"top", json::array({{{"name", "Lista antiga"}}})}, {"refresh_seconds", 30}});
    // The first fetch starts with the window; its answer (or time-out) takes over a second.
    ASSERT_NO_FATAL_FAILURE(start(old_list, QString::fromLatin1(GetParam().mode), 1500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.request_count() >= 1; },
                                duskpine::testing::EVENT_WAIT_MS));
    QSignalSpy superseded(&launcher->refresh_cycle(),
                          &duskpine::server_list::RefreshCycle::superseded);

    service.set_mode(QStringLiteral("ok"));
    service.set_document(three_servers());
    launcher->refresh_cycle().refresh();
    wait_for_outcomes(1);
    ASSERT_EQ(cards().count(), 3);
    const QString summary = status();

    ASSERT_TRUE(QTest::qWaitFor([&] { return superseded.count() == 1; }, 15000));
    EXPECT_EQ(outcomes->count(), 1);
    EXPECT_EQ(cards().count(), 3);
    EXPECT_EQ(status(), summary);
    // The newer list's interval still schedules the next refresh.
    EXPECT_EQ(launcher->refresh_cycle().after_id().interval(), 20000);
    EXPECT_TRUE(launcher->refresh_cycle().after_id().isActive());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LateOutcome,
                         ::testing::Values(Late{"OlderList", "drip"},
                                           Late{"OlderFailure", "hang-after-headers"}),
                         duskpine::testing::RowName());

TEST_F(ListRefresh, ANewerFailureDoesNotHideAnOlderListThatArrivesLater) {
    // The list is newer than anything shown, so it is shown even though a fetch started after
    // it has failed meanwhile: a failure is no list to protect.
    ASSERT_NO_FATAL_FAILURE(start(three_servers(), QStringLiteral("drip"), 1500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.request_count() >= 1; },
                                duskpine::testing::EVENT_WAIT_MS));
    service.set_mode(QStringLiteral("500"));
    launcher->refresh_cycle().refresh();
    wait_for_outcomes(2);
    EXPECT_EQ(cards().count(), 3);
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 servidor(es) online")));
}

// Holds every worker of Qt's global pool until released.
class PoolBlock {
public:
    PoolBlock() {
        QThreadPool& pool = *QThreadPool::globalInstance();
        threads_ = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        pool.start(QRunnable::create([this] {
            started_.release();
            held_.acquire();
        }));
        started_.acquire();
    }
    ~PoolBlock() {
        release();
        QThreadPool::globalInstance()->setMaxThreadCount(threads_);
    }
    void release() {
        if (!released_)
            held_.release();
        released_ = true;
    }

private:
    QSemaphore started_;
    QSemaphore held_;
    int threads_ = 0;
    bool released_ = false;
};

// Whether a fetch has handed its whole body to a worker (the watcher of that work is its child).
bool parse_is_on_a_worker(const Launcher& launcher) {
    return !launcher.findChildren<QFutureWatcherBase*>().isEmpty();
}

TEST_F(ListRefresh, TheBodyIsParsedOnAWorkerNotOnTheUiThread) {
    // With the pool's only worker held, the whole answer arrives and goes to the worker, but
    // no outcome can be shown; once the worker is free, the list comes.
    PoolBlock block;
    ASSERT_NO_FATAL_FAILURE(start(three_servers()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return parse_is_on_a_worker(*launcher) || outcomes->count() > 0; }, 60000));
    EXPECT_TRUE(parse_is_on_a_worker(*launcher));
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes->count(), 0);
    EXPECT_EQ(status(), FETCHING);
    block.release();
    wait_for_outcomes(1);
    EXPECT_EQ(cards().count(), 3);
}

TEST_F(ListRefresh, ClosingTheWindowWhileTheBodyIsParsedDropsTheOutcome) {
    PoolBlock block;
    ASSERT_NO_FATAL_FAILURE(start(three_servers()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return parse_is_on_a_worker(*launcher) || outcomes->count() > 0; }, 60000));
    ASSERT_TRUE(parse_is_on_a_worker(*launcher));
    launcher.reset();
    // The worker finishes after the fetch that wanted its document is gone.
    block.release();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    // Whatever the worker's end posted is delivered now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes->count(), 0);
}

} // namespace
