// The main window as the user first sees it: title, sizes, header, status line, card area.

#include "gui/cards/card_list.h"
#include "gui/server_list/refresh_cycle.h"
#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"
#include "support/fonts.h"
#include "support/local_service.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#ifndef _WIN32
#include "platform/posix/posix_platform.h"
#include "platform/posix/test_helpers.h"
#endif

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

using duskpine::FlatButton;
using duskpine::Launcher;
using duskpine::testing::LocalService;
namespace theme = duskpine::theme;

// Tests about looks need no list, so they get an address on the local machine instead of starting
// a LocalService. They must not depend on a fetch succeeding.
duskpine::Endpoint closed_port() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    return endpoint;
}

class Window : public ::testing::Test {
protected:
    // The caller owns the window. Held in a test's local variable, it is destroyed before the
    // fixture's platform and desktop, which it was built with.
    std::unique_ptr<Launcher> make(duskpine::Edition edition) {
        return std::make_unique<Launcher>(edition, closed_port(), platform.services, desktop);
    }

    // Compares the whole text exactly, leading spaces included, and returns the first match. A
    // miss records a failure and returns null without ending the test, so a caller has to check
    // before it dereferences.
    QLabel* label(Launcher& launcher, const QString& text) {
        for (QLabel* found : launcher.findChildren<QLabel*>()) {
            if (found->text() == text)
                return found;
        }
        ADD_FAILURE() << "no label " << text.toStdString();
        return nullptr;
    }

    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
};

TEST_F(Window, TitleFollowsTheEdition) {
    const std::pair<const char*, const char*> rows[] = {
        {"steam", "DuskPine Launcher \u2014 Steam"},
        {"nosteam", "DuskPine Launcher \u2014 No-Steam"},
        // Anything but "steam" reads as the No-Steam edition here.
        {"no-steam", "DuskPine Launcher \u2014 No-Steam"},
    };
    // The temporary window lives until the end of the full expression, so its title is read before
    // it is destroyed. The titles go through fromUtf8 because they hold a dash outside ASCII.
    for (const auto& [edition, title] : rows) {
        SCOPED_TRACE(edition);
        EXPECT_EQ(make(duskpine::edition_of(edition))->windowTitle(), QString::fromUtf8(title));
    }
}

#ifndef _WIN32
// Windows names the executable itself (GetModuleFileNameW): the Windows platform tests start
// copies of a probe under each name.
TEST_F(Window, EditionComesFromTheEnvironmentOrTheExecutablesName) {
    // The file name says NoSteam, so a steam result can come from nowhere but the variable, and a
    // nosteam result shows that the name was used.
    duskpine::platform::posix::PosixEnvironment named("/opt/jogo/DuskPineLauncher-NoSteam.exe");
    const duskpine::platform::Platform services{named, platform.registry, platform.shell,
                                                platform.processes, platform.services.files};
    struct Row {
        const char* name;
        // No value and an empty string are separate cases, and both have to fall back to the
        // executable's name.
        std::optional<std::string> variable;
        duskpine::Edition edition;
    };
    for (const Row& row : {Row{"NameOnly", std::nullopt, duskpine::Edition::nosteam},
                           Row{"VariableFirst", "Steam", duskpine::Edition::steam},
                           Row{"EmptyVariableIgnored", "", duskpine::Edition::nosteam}}) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so one row's object is destroyed before the next row's is
        // built.
        const duskpine::testing::posix::ScopedVariable variable("DUSKPINE_EDITION", row.variable);
        EXPECT_EQ(duskpine::choose_edition(services), row.edition);
    }
}
#endif

TEST_F(Window, OpensAt980By650AndNeverShrinksBelow760By500) {
    auto launcher = make(duskpine::Edition::steam);
    EXPECT_EQ(launcher->size(), QSize(980, 650));
    EXPECT_EQ(launcher->minimumSize(), QSize(760, 500));
    launcher->show();
    // Qt bounds a requested size by the minimum size, so asking for 400 by 300 gives 760 by 500.
    launcher->resize(400, 300);
    EXPECT_EQ(launcher->size(), QSize(760, 500));
    EXPECT_EQ(launcher->palette().color(QPalette::Window), theme::BG);
}

TEST_F(Window, HeaderShowsTheLogoAndTheButtons) {
    auto launcher = make(duskpine::Edition::steam);
    launcher->show();
    // Positions are final once the window has been laid out and exposed. Measured earlier, the
    // coordinates below could still be those of widgets not yet placed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));

    struct Logo {
        const char* text;
        QColor color;
        int points;
    };
    // The two spaces before LAUNCHER belong to the label's text, and label() would not find it
    // without them.
    for (const Logo& logo : {Logo{"DUSK", theme::TEXT, 25}, Logo{"PINE", theme::GREEN, 25},
                             Logo{"  LAUNCHER", theme::MUTED, 12}}) {
        SCOPED_TRACE(logo.text);
        QLabel* part = label(*launcher, QString::fromUtf8(logo.text));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->palette().color(QPalette::WindowText), logo.color);
        EXPECT_EQ(part->palette().color(QPalette::Window), theme::BG);
        EXPECT_EQ(part->font().pointSize(), logo.points);
        EXPECT_TRUE(part->font().bold());
    }
    // The loop above has already ended the test if either label is missing, so both can be
    // dereferenced here. x() counts from a widget's parent, so the comparison relies on the two
    // labels sharing one.
    EXPECT_LT(label(*launcher, QStringLiteral("DUSK"))->x(),
              label(*launcher, QStringLiteral("PINE"))->x());

    FlatButton* refresh = launcher->refresh_button();
    EXPECT_EQ(refresh->text(), QStringLiteral("Atualizar agora"));
    EXPECT_EQ(refresh->background(), theme::PURPLE);
    EXPECT_EQ(refresh->foreground(), theme::WHITE);
    EXPECT_EQ(refresh->active_background(), QColor(0x65, 0x20, 0xc4));
    EXPECT_EQ(refresh->active_foreground(), theme::WHITE);
    EXPECT_EQ(refresh->horizontal_padding(), 18);
    EXPECT_EQ(refresh->vertical_padding(), 9);
    EXPECT_EQ(refresh->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(refresh->font().pointSize(), 10);
    EXPECT_TRUE(refresh->font().bold());

    // The refresh button at the right edge inside the header's padding, the game button 10
    // pixels to its left.
    const QPoint refresh_right = refresh->mapTo(launcher.get(), QPoint(refresh->width(), 0));
    // Mapping the point at x = width() gives the edge just past the button's last pixel. At the
    // opening width of 980 that edge is at 952. For a refresh button w pixels wide, its left edge
    // is at 952 - w and the game button has to end at 942 - w.
    EXPECT_EQ(refresh_right.x(), launcher->width() - 28);
    FlatButton* game = launcher->game_button();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->mapTo(launcher.get(), QPoint(game->width(), 0)).x() + 10,
              refresh->mapTo(launcher.get(), QPoint(0, 0)).x());
}

TEST_F(Window, RefreshButtonStartsAFetch) {
    LocalService service;
    // The next automatic refresh is an hour away, so only the button can fetch again.
    ASSERT_TRUE(service.start(LocalService::document_from(
        nlohmann::json{{"refresh_seconds", 3600}, {"top", nlohmann::json::array()}})));
    duskpine::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();
    // Declared after the service, so the window is destroyed first and the service outlasts its
    // requests.
    Launcher launcher(duskpine::Edition::steam, endpoint, platform.services, desktop);
    launcher.show();
    // An active timer means that the first fetch is over and the next one is scheduled. Clicking
    // before that would mix the button's request with the one made at start-up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.refresh_cycle().after_id().isActive(); },
                                duskpine::testing::EVENT_WAIT_MS));
    // Fixes the starting count, so that reaching 2 below means exactly one more request.
    ASSERT_EQ(service.request_count(), 1);

    QTest::mouseClick(launcher.refresh_button(), Qt::LeftButton);
    // Read right after the click, before the test waits for an answer that would replace this
    // text.
    EXPECT_EQ(launcher.status()->text(), QStringLiteral("Atualizando lista de servidores..."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.request_count() == 2; },
                                duskpine::testing::EVENT_WAIT_MS))
        << service.request_count() << " requests";
}

// Swallows every expose event of one window, before any filter of the window's own: the window
// is shown but never drawn, as a minimised start or a compositor that holds it back leaves it.
class NeverDrawn final : public QObject {
public:
    // A filter on the application sees an event before the filters installed on the receiving
    // object, which is why it is not installed on the window itself.
    explicit NeverDrawn(QWindow* window) : window_(window) { qApp->installEventFilter(this); }
    ~NeverDrawn() override { qApp->removeEventFilter(this); }
    // Returning true ends the delivery and returning false lets the event go on, so other windows
    // and other event types are untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::Expose)
            return false;
        ++swallowed;
        return true;
    }
    // Lets the test prove that expose events did arrive and were held back. With a count of 0 the
    // test would have shown nothing.
    int swallowed = 0;

private:
    // Not owned, and compared by address without being dereferenced.
    QWindow* window_;
};

TEST_F(Window, AWindowThatIsShownButNeverDrawnStillFetches) {
    LocalService service;
    ASSERT_TRUE(service.start());
    duskpine::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();
    Launcher launcher(duskpine::Edition::steam, endpoint, platform.services, desktop);
    launcher.winId(); // the native window, so that its expose events can be held back
    // windowHandle() is null until the native window exists, hence the winId() call first. The
    // filter has to be in place before show(), or the first expose event would get through.
    // Declared after the launcher, it is also removed before the window is destroyed.
    NeverDrawn never_drawn(launcher.windowHandle());
    QSignalSpy shown(&launcher, &Launcher::outcome_shown);
    launcher.show();
    // The first fetch waits for the first frame, but not for ever.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000));
    // Exactly one request: giving up on the first frame must not lead to a second fetch.
    EXPECT_EQ(service.request_count(), 1);
    EXPECT_GT(never_drawn.swallowed, 0);
    EXPECT_TRUE(launcher.isVisible());
}

TEST_F(Window, StatusLineSitsBetweenHeaderAndCards) {
    auto launcher = make(duskpine::Edition::steam);
    QLabel* status = launcher->status();
    // The first refresh has already replaced the initial text when the constructor returns.
    EXPECT_EQ(status->text(), QStringLiteral("Atualizando lista de servidores..."));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), theme::MUTED);
    EXPECT_EQ(status->palette().color(QPalette::Window), theme::BG);
    // The mask drops the vertical flags, so the check concerns the horizontal alignment alone.
    EXPECT_EQ(status->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(status->contentsMargins().left(), 30);
    EXPECT_EQ(status->contentsMargins().right(), 30);
    EXPECT_EQ(status->font().pointSize(), 10);
    EXPECT_FALSE(status->font().bold());

    launcher->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
    const int status_top = status->mapTo(launcher.get(), QPoint(0, 0)).y();
    EXPECT_GT(status_top, launcher->refresh_button()->mapTo(launcher.get(), QPoint(0, 0)).y());
    EXPECT_GT(launcher->canvas()->mapTo(launcher.get(), QPoint(0, 0)).y(), status_top);
}

TEST_F(Window, FontsAskForSegoeUiAndFallBackAsTheRuleSays) {
    auto launcher = make(duskpine::Edition::steam);
    // The casts give both list elements the same type, without which the loop's braced list has no
    // deducible type.
    for (QWidget* part : {static_cast<QWidget*>(launcher->status()),
                          static_cast<QWidget*>(launcher->refresh_button())}) {
        SCOPED_TRACE(part->metaObject()->className());
        // The family asked for and the family drawn are separate questions: the first stays Segoe
        // UI even where it is not installed, and the second depends on the fonts present. value(0)
        // gives an empty string for an empty list, so the check fails instead of reading out of
        // range.
        EXPECT_EQ(part->font().families().value(0), QStringLiteral("Segoe UI"));
        EXPECT_EQ(duskpine::testing::family_drawn(part->font()),
                  duskpine::testing::family_the_rule_chooses());
    }
}

// Puts a comma before each entry but the first, so 0 gives an empty list and 2 gives two entries
// with one comma between them.
std::string servers(int count) {
    std::string json = R"({"top": [)";
    for (int i = 0; i < count; ++i)
        json += std::string(i ? "," : "") + R"({"name": "Servidor", "online": true})";
    return json + "]}";
}

TEST_F(Window, CardAreaGrowsWithTheWindowAndScrollsOnlyVertically) {
    auto launcher = make(duskpine::Edition::steam);
    launcher->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
    // The result is dereferenced unchecked, so servers() has to produce a document that
    // read_document() accepts.
    launcher->render(*duskpine::server_list::read_document(servers(30)));
    QScrollArea* canvas = launcher->canvas();
    QScrollBar* bar = canvas->verticalScrollBar();

    // Grows first and then shrinks below the opening size, so the cards have to follow the width
    // in both directions. The checks after the loop run at the last size, 760 by 500.
    for (const QSize& size : {QSize(980, 650), QSize(1400, 900), QSize(760, 500)}) {
        SCOPED_TRACE(size.width());
        launcher->resize(size);
        // Lets pending layout work finish before the widths are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(launcher->cards()->width(), canvas->viewport()->width());
        EXPECT_EQ(launcher->cards()->card(0)->width(), canvas->viewport()->width());
        EXPECT_EQ(canvas->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(bar->maximum(), 0);
    }
    // The holder's margins: 24 pixels left and right, 16 above and below.
    const QPoint canvas_origin = canvas->mapTo(launcher.get(), QPoint(0, 0));
    // At 760 by 500 these margins put the canvas's left edge at 24, its right edge at 736 and its
    // bottom edge at 484.
    EXPECT_EQ(canvas_origin.x(), 24);
    EXPECT_EQ(launcher->height() - (canvas_origin.y() + canvas->height()), 16);
    EXPECT_EQ(launcher->width() - (canvas_origin.x() + canvas->width()), 24);

    // With fewer cards than fit, the scroll region shrinks to them.
    launcher->render(*duskpine::server_list::read_document(servers(2)));
    QCoreApplication::processEvents();
    // A maximum of 0 means that there is nothing left to scroll, so the range left by the 30 cards
    // is gone.
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_LT(launcher->cards()->height(), canvas->viewport()->height());
}

TEST_F(Window, MouseWheelScrollsTheCards) {
    auto launcher = make(duskpine::Edition::steam);
    launcher->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
    launcher->render(*duskpine::server_list::read_document(servers(30)));
    // The scroll range has to reflect the 30 cards before the wheel turns, because a bar with no
    // range cannot move.
    QCoreApplication::processEvents();
    QWidget* viewport = launcher->canvas()->viewport();
    const QPoint inside(viewport->width() / 2, viewport->height() / 2);
    // The last point is the angle delta: -120 is one notch towards the user, which scrolls down.
    // The pixel delta before it is left null.
    QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers before it returns, so the bar's value can be read at once.
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(launcher->canvas()->verticalScrollBar()->value(), 0);
}

} // namespace
