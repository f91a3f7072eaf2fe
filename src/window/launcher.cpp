#include "window/launcher.h"

#include "core/settings/config.h"
#include "core/settings/kept_settings.h"
#include "gui/cards/absent_texts.h"
#include "gui/cards/card_list.h"
#include "gui/cards/filter_bar.h"
#include "gui/cards/player_panel.h"
#include "gui/cards/server_card.h"
#include "gui/desktop/desktop.h"
#include "gui/desktop/single_instance.h"
#include "gui/game/game_actions.h"
#include "gui/infrastructure/log.h"
#include "gui/infrastructure/plain_text.h"
#include "gui/server_list/refresh_cycle.h"
#include "gui/server_query/server_query.h"
#include "gui/server_query/slot_watch.h"
#include "gui/server_query/udp_transport.h"
#include "gui/widgets/flat_button.h"
#include "gui/widgets/status_line.h"
#include "gui/widgets/theme.h"
#include "platform/platform.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <utility>

namespace duskpine {

namespace {

// A plain QWidget doesn't paint its palette's Window colour unless auto-fill is on, so both are
// set together.
void paint_background(QWidget* widget, const QColor& background) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
}

// A strip painted in the window's background, with a row of widgets inside the given margins.
QHBoxLayout* painted_row(QWidget* strip, int horizontal_margin, int vertical_margin) {
    paint_background(strip, theme::BG);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(horizontal_margin, vertical_margin, horizontal_margin, vertical_margin);
    row->setSpacing(0);
    return row;
}

// A template, so that the caller gets its own type back: status_ stays a StatusLine pointer and
// needs no cast.
template <typename Label>
Label* styled(Label* label, const QColor& color, int point_size, bool bold) {
    label->setFont(theme::font(point_size, bold));
    paint_background(label, theme::BG);
    // Read after paint_background(), so that the background colour just set is kept when the text
    // colour is added.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* make_label(const QString& text, const QColor& color, int point_size, bool bold,
                   QWidget* parent) {
    return styled(new QLabel(text, parent), color, point_size, bold);
}

// Keeps the card list exactly as wide as the visible part of the canvas, so that only
// vertical scrolling ever happens.
class WidthFollower final : public QObject {
public:
    // The viewport is the parent, so the filter goes away with the widget it watches and nobody
    // has to keep a pointer to it. The content is not owned.
    WidthFollower(QWidget* viewport, QWidget* content) : QObject(viewport), content_(content) {
        viewport->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* viewport = static_cast<QWidget*>(watched);
            // Just the width is imposed. The height stays what the content made it, since the
            // list's height follows from its cards.
            content_->resize(viewport->width(), content_->height());
        }
        // Passed on, so that the viewport still handles its own resize.
        return false;
    }

private:
    QWidget* content_;
};

// A notification names the server in a short line of its own.
constexpr int NOTICE_NAME_CHARACTERS = 64;

} // namespace

// Takes the settings folder from the platform's environment and leaves the rest to the constructor
// below, which can be given a folder directly, or none.
Launcher::Launcher(Edition edition, server_list::Endpoint endpoint, platform::Platform& platform,
                   Desktop& desktop, QWidget* parent)
    : Launcher(edition, std::move(endpoint), platform,
               settings::settings_folder(platform.environment), desktop, parent) {}

Launcher::Launcher(Edition edition, server_list::Endpoint endpoint, platform::Platform& platform,
                   std::optional<std::string> settings_folder, Desktop& desktop, QWidget* parent)
    : QWidget(parent), edition_(edition), kept_(platform.files, std::move(settings_folder)),
      server_query_(new server_list::ServerQuery(
          server_list::ServerQuery::local_service(endpoint.url), this)),
      // The query's socket comes once the first frame is on the screen, unless one was
      // attached before.
      refresh_cycle_(new server_list::RefreshCycle(
          std::move(endpoint), this,
          [this] {
              if (!server_query_->attached())
                  server_query_->attach(std::make_unique<server_list::UdpTransport>());
          })),
      game_(new GameActions(edition, platform, kept_, desktop, this)),
      player_files_(kept_, std::string(edition_name(edition)),
                    [this](const char* name, const std::string& reason) { unkept(name, reason); }) {
    view_.set_absent_texts(server_list::ABSENT_NAME, server_list::ABSENT_MAP);
    setWindowTitle(QStringLiteral("DuskPine Launcher \u2014 ") +
                   (titled_steam(edition_) ? QStringLiteral("Steam") : QStringLiteral("No-Steam")));
    resize(980, 650);
    setMinimumSize(760, 500);
    paint_background(this, theme::BG);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_header();
    build_list();

    QObject::connect(refresh_cycle_, &server_list::RefreshCycle::fetching, this, [this] {
        status_->set_text(QStringLiteral("Atualizando lista de servidores..."));
    });
    QObject::connect(
        refresh_cycle_, &server_list::RefreshCycle::listed, this,
        qOverload<const server_list::SharedDocument&, const server_list::PreparedView&>(
            &Launcher::render));
    refresh_cycle_->set_view_snapshot([this] { return view_.snapshot(choices_); });
    QObject::connect(refresh_cycle_, &server_list::RefreshCycle::failed, this,
                     &Launcher::show_error);
    QObject::connect(cards_, &server_list::CardList::play_requested, this,
                     &Launcher::remember_joined);
    QObject::connect(cards_, &server_list::CardList::play_requested, game_, &GameActions::connect);
    QObject::connect(cards_, &server_list::CardList::favourite_requested, this,
                     &Launcher::toggle_favourite);
    cards_->set_favourite_source([this](const server_list::ServerRecord& record) {
        return player_files_.favourites().contains(server_list::address_key(record.address));
    });
    cards_->set_recent_source([this] { return recent_choices(); });
    QObject::connect(server_query_, &server_list::ServerQuery::measured, this,
                     &Launcher::answer_changed);
    // Guarded, since the query may go first while the window is torn down.
    const QPointer<server_list::ServerQuery> query = server_query_;
    cards_->set_latency_source(
        {[query](const server_list::ServerRecord& record) {
             return query ? query->key_of(record) : std::string();
         },
         [query](const std::string& key) { return query ? query->measurement(key) : nullptr; }});
    QObject::connect(server_query_, &server_list::ServerQuery::measured, cards_,
                     &server_list::CardList::show_latency);
    QObject::connect(cards_, &server_list::CardList::near_view_changed, server_query_,
                     &server_list::ServerQuery::set_near_view);
    QObject::connect(game_, &GameActions::configured, this, &Launcher::show_game_ready);
    // The server's own answer says whether it asks for a password.
    game_->set_lock_check([query](const server_list::ServerRecord& record) {
        return query &&
               server_list::flags_of(record, query->measurement(query->key_of(record))).password;
    });
    QObject::connect(cards_, &server_list::CardList::forget_password_requested, game_,
                     &GameActions::forget_password);
    const QPointer<GameActions> game = game_;
    cards_->set_password_command([game](const server_list::ServerRecord& record) {
        return game ? game->password_command(record) : std::optional<QString>();
    });
    // Copying a card's address or name needs no failed Steam attempt first.
    QObject::connect(cards_, &server_list::CardList::copy_requested, this,
                     [&desktop](const QString& text) { desktop.set_clipboard_text(text); });
    QObject::connect(filter_bar_, &server_list::FilterBar::changed, this,
                     &Launcher::set_view_choices);
    QObject::connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        filter_bar_->search()->setFocus(Qt::ShortcutFocusReason);
        filter_bar_->search()->selectAll();
    });
    choices_timer_.setSingleShot(true);
    choices_timer_.setInterval(CHOICES_SAVE_DELAY_MS);
    // When the timer fires it is no longer active: the write is its own, not save_view_choices's.
    QObject::connect(&choices_timer_, &QTimer::timeout, this,
                     [this] { player_files_.keep_view_choices(choices_); });
    rearrange_timer_.setSingleShot(true);
    rearrange_timer_.setInterval(REARRANGE_DELAY_MS);
    QObject::connect(&rearrange_timer_, &QTimer::timeout, this, [this] { show_view(true); });
    load_player_data();
    build_players();
    // F5 and Ctrl+R do exactly what the refresh button does.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
        QObject::connect(new QShortcut(keys, this), &QShortcut::activated, refresh_button_,
                         &QAbstractButton::click);
    refresh_cycle_->refresh();
}

Launcher::~Launcher() {
    save_view_choices();
}

void Launcher::build_header() {
    auto* header = new QWidget(this);
    QHBoxLayout* row = painted_row(header, 28, 22);

    row->addWidget(make_label(QStringLiteral("DUSK"), theme::TEXT, 25, true, header));
    row->addWidget(make_label(QStringLiteral("PINE"), theme::GREEN, 25, true, header));
    QLabel* tagline = make_label(QStringLiteral("  LAUNCHER"), theme::MUTED, 12, true, header);
    tagline->setContentsMargins(0, 10, 0, 0);
    row->addWidget(tagline);
    row->addStretch(1);

    // Creates game_button_, which is null until then, so the call has to stay ahead of addWidget()
    // below.
    create_game_button(header);
    row->addSpacing(10);
    row->addWidget(game_button_);
    row->addSpacing(10);

    refresh_button_ = new FlatButton(QStringLiteral("Atualizar agora"), header);
    refresh_button_->set_colors(theme::PURPLE, theme::WHITE);
    refresh_button_->set_active_colors(QColor(0x65, 0x20, 0xc4), theme::WHITE);
    refresh_button_->set_padding(18, 9);
    refresh_button_->setFont(theme::font(10, true));
    QObject::connect(refresh_button_, &QAbstractButton::clicked, refresh_cycle_,
                     &server_list::RefreshCycle::refresh);
    row->addWidget(refresh_button_);

    // The status line exists from here on. The refresh cycle's handlers write to it, which is one
    // more reason why the first refresh waits until the window is built.
    status_ = styled(new StatusLine(QStringLiteral("Consultando servidores..."), this),
                     theme::MUTED, 10, false);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_->setContentsMargins(30, 1, 30, 1);

    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addWidget(header);
    column->addWidget(status_);
}

void Launcher::build_list() {
    auto* holder = new QWidget(this);
    QHBoxLayout* row = painted_row(holder, 24, 16);

    canvas_ = new QScrollArea(holder);
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setFocusPolicy(Qt::NoFocus);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always there, the viewport keeps its width when the list grows past the
    // window's height, and the cards aren't laid out again for a few pixels.
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The canvas shows no text of its own, but its size hint measures a line of its font: the
    // status line's, already loaded, rather than the system's default, which nothing else uses.
    canvas_->setFont(theme::font(10));
    // The scroll area leaves the list's size alone: the width comes from WidthFollower, the height
    // from the list.
    canvas_->setWidgetResizable(false);
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paint_background(canvas_->viewport(), theme::BG);

    filter_bar_ = new server_list::FilterBar(this);
    // Lined up with the cards below it.
    filter_bar_->layout()->setContentsMargins(24, 10, 24, 0);
    static_cast<QVBoxLayout*>(layout())->addWidget(filter_bar_);

    // Made without a parent, since setWidget() hands the list over to the scroll area, which
    // deletes it.
    cards_ = new server_list::CardList();
    canvas_->setWidget(cards_);
    // Not kept in a member: the viewport owns it.
    new WidthFollower(canvas_->viewport(), cards_);
    row->addWidget(canvas_);

    // The stretch of 1 gives the cards all the height that the rows above don't need.
    static_cast<QVBoxLayout*>(layout())->addWidget(holder, 1);
}

void Launcher::create_game_button(QWidget* header) {
    game_button_ = new FlatButton(QString(), header);
    // Until a large file has been read the button offers the setup; it changes if the game
    // turns out to be ready.
    QObject::connect(game_, &GameActions::readiness_found, this, [this](bool ready) {
        if (ready)
            show_game_ready();
    });
    // No value means the answer isn't known yet and counts as not ready. The connection above is
    // made first, so that an answer found later still reaches the button.
    if (game_->ready_soon().value_or(false)) {
        show_game_ready();
    } else {
        game_button_->setText(readiness_from_steam(edition_)
                                  ? QStringLiteral("Instalar CS 1.6 pela Steam")
                                  : QStringLiteral("Selecionar hl.exe"));
        game_button_->set_colors(theme::IDLE_BUTTON, theme::WHITE);
    }
    game_button_->set_active_colors(std::nullopt, theme::WHITE);
    game_button_->set_padding(14, 9);
    game_button_->setFont(theme::font(9, true));
    QObject::connect(game_button_, &QAbstractButton::clicked, game_, &GameActions::configure_game);
}

// Reached from readiness_found, from configured and straight from create_game_button(). It may run
// more than once, since it just sets the same text and colours again.
void Launcher::show_game_ready() {
    game_button_->setText(QStringLiteral("CS 1.6 configurado"));
    game_button_->set_colors(QColor(0x24, 0x48, 0x37), theme::WHITE);
}

// For a list that comes without a prepared view; the work is then done here, in the window's
// thread.
void Launcher::render(const server_list::ServerListDocument& document) {
    render(server_list::share(document));
}

void Launcher::render(const server_list::SharedDocument& shared,
                      const server_list::PreparedView& view) {
    const server_list::ServerListDocument& document = *shared;
    // Set before show_view(), which returns at once while shared_ is null. The cards and the query
    // are given this same shared document, so no record is copied for them here.
    shared_ = shared;
    // Worked out on the fetch's worker, the servers' answers and the arrangement included; the
    // old list it takes back is freed on one too.
    server_list::PreparedView prepared =
        view ? view : server_list::prepare_view(document, view_.snapshot(choices_));
    // Comes before show_view(), which asks view_ whether the arrangement in this prepared view can
    // be used for the current choices.
    view_.set_list(*prepared);
    // The user's place in the list survives the rebuild, as far as the new list reaches; the
    // list itself then moves the view to the server it was at, when that server is still there.
    show_view(true, prepared.get());
    prepared.reset();

    status_->set_text(QString::number(document.online_count()) +
                      QStringLiteral(" servidor(es) online \u00b7 ") +
                      QString::number(document.top.size()) +
                      QStringLiteral(" cadastrado(s) \u00b7 atualização automática a cada ") +
                      QString::fromStdString(document.refresh_shown) + QStringLiteral(" segundos"));
    Q_EMIT outcome_shown();
}

void Launcher::show_error(const QString& reason) {
    status_->set_text(QStringLiteral("Não foi possível atualizar. Nova tentativa em ") +
                      QString::number(server_list::RETRY_SECONDS) + QStringLiteral(" segundos."));
    // The reason stays out of the status text; it is there for whoever looks closer.
    status_->set_reason(reason);
    if (cards_->empty())
        cards_->add_message(QStringLiteral("Sem conexão com a API DuskPine.\n"
                                           "Verifique sua internet e tente novamente."),
                            13);
    Q_EMIT outcome_shown();
}

void Launcher::show_view(bool keep_place) {
    show_view(keep_place, nullptr);
}

// Tells whether a new answer can change which cards are shown or their order. In ranking order
// with no search and neither hide choice it can't, and answers then cause no rebuild;
// favourites_only doesn't count, as it depends on the marks alone.
bool Launcher::view_uses_answers() const {
    return choices_.order != server_list::Order::ranking || choices_.hide_full ||
           choices_.hide_empty || !choices_.search.empty();
}

server_list::ServerView::Snapshot Launcher::view_snapshot() {
    return view_.snapshot(choices_);
}

void Launcher::show_view(bool keep_place, server_list::ServerView::Prepared* prepared) {
    // Until a list has come, the card area keeps its message.
    if (!shared_)
        return;
    const std::vector<server_list::ServerRecord>& records = shared_->top;
    // This pass takes in the answers known so far, so a rebuild still waiting for them would do
    // the same work twice.
    rearrange_timer_.stop();
    // A list arranged on its worker is shown as it was arranged; answers that came meanwhile
    // rearrange it as any new answer does.
    const server_list::Arrangement* arranged =
        prepared ? view_.arranged(*prepared, choices_) : nullptr;
    // Filled when there is no prepared arrangement or it doesn't fit the current choices, for
    // instance because the user changed the filter during the fetch. Further down, arranged ==
    // &here tells the two cases apart; it is tested first because prepared may be null then.
    server_list::Arrangement here;
    if (!arranged) {
        here = view_.arrangement(choices_);
        arranged = &here;
    } else if (view_.answers_since_snapshot() && view_uses_answers()) {
        rearrange_timer_.start();
    }
    // Read before the cards are cleared, while the scroll bar still stands where the user left it.
    const int place = keep_place ? canvas_->verticalScrollBar()->value() : 0;
    // Counts cards from the list but not those of recent servers outside it, so that it compares
    // with records.size(). With 40 records, 12 of them shown, and 2 recent servers besides, the
    // filter bar gets 12 and 40, not 14 and 40.
    std::size_t listed_shown = 0;
    {
        // One lay-out and one show for the whole list, however long it is.
        const server_list::CardList::Batch batch(*cards_);
        cards_->clear(keep_place);
        // An empty list can still have cards, those of recent servers, and then the message is
        // left out. A filter that matches nothing in a list with records doesn't bring this
        // message either.
        if (records.empty() && (arranged->everything || arranged->items.empty()))
            cards_->add_message(QStringLiteral("Nenhum servidor disponível no momento."), 14);
        if (arranged->everything) {
            listed_shown = records.size();
            cards_->add_cards(shared_);
        } else {
            cards_->reserve(arranged->items.size());
            for (const server_list::ViewItem& item : arranged->items) {
                // item.index has two meanings: a place in shared_->top for a listed server, and a
                // place among view_'s recent servers for any other. Mixing them up would show the
                // wrong server or reach past the end.
                if (item.listed) {
                    ++listed_shown;
                    cards_->add_card(shared_, item.index, item.position);
                } else {
                    cards_->add_card(view_.recent_record(item.index), item.position);
                }
            }
        }
        canvas_->verticalScrollBar()->setValue(place);
    }
    filter_bar_->show_count(listed_shown, records.size());

    // The new cards already show their servers' last measurements; now they are asked again,
    // the shown ones first and in the cards' order, so that the cards near the view are the
    // records near the view.
    if (arranged->everything)
        server_query_->set_list(shared_);
    else if (arranged == &here || prepared->order.empty())
        server_query_->set_list(shared_, server_list::query_order(arranged->items, records.size()));
    else
        server_query_->set_list(shared_, std::move(prepared->order));
    // Asked after the batch has ended and the cards are laid out, and passed on after set_list(),
    // because the range counts in the order the query was just given.
    const auto [near_first, near_last] = cards_->near_view();
    server_query_->set_near_view(near_first, near_last);
}

void Launcher::set_view_choices(const server_list::ViewChoices& choices) {
    // Equal choices end here, so a filter bar that reports back what set_choices() gave it starts
    // no second rebuild.
    if (choices == choices_)
        return;
    // Stored first, since the comparison with the filter bar and show_view() both read choices_.
    choices_ = choices;
    if (filter_bar_->choices() != choices_)
        filter_bar_->set_choices(choices_);
    // A new view starts at its top.
    show_view(false);
    choices_timer_.start();
}

// The answer is stored even when no rebuild follows, so that a later change of order or filter can
// use it.
void Launcher::answer_changed(const std::string& key) {
    view_.set_answer(key, server_query_->measurement(key));
    if (view_uses_answers() && shared_ && !rearrange_timer_.isActive())
        rearrange_timer_.start();
}

void Launcher::load_player_data() {
    choices_ = player_files_.read_view_choices();
    filter_bar_->set_choices(choices_);
    player_files_.reload_favourites();
    player_files_.reload_recent();
    show_marks();
}

void Launcher::unkept(const char* name, const std::string& reason) {
    qCWarning(log::settings).noquote() << "can't keep" << name << QString::fromStdString(reason);
    if (!status_)
        return;
    const std::string file(name);
    const QString what =
        file == settings::FAVOURITES_FILE.file_name ? QStringLiteral("os favoritos")
        : file == settings::RECENT_FILE.file_name   ? QStringLiteral("os servidores recentes")
                                                    : QStringLiteral("as escolhas da lista");
    status_->set_text(
        QStringLiteral("Não foi possível salvar %1 na pasta de configurações.").arg(what));
}

void Launcher::show_marks() {
    view_.set_marks(player_files_.favourites().key_set(), player_files_.recent().entries());
}

void Launcher::save_view_choices() {
    if (!choices_timer_.isActive())
        return;
    choices_timer_.stop();
    player_files_.keep_view_choices(choices_);
}

void Launcher::toggle_favourite(const server_list::ServerRecord& record) {
    if (!player_files_.toggle_favourite(record.address))
        return;
    show_marks();
    cards_->show_favourites();
    if (choices_.favourites_only)
        show_view(true);
}

std::vector<server_list::RecentChoice> Launcher::recent_choices() const {
    std::vector<server_list::RecentChoice> choices;
    // Taken from view_ and not from recent_, since recent_record(i) below counts in view_'s own
    // list.
    const std::vector<settings::RecentServer>& recent = view_.recent();
    for (std::size_t i = 0; i < recent.size(); ++i) {
        // Starts with the record view_ has for the recent server, which stays when there is no
        // list yet or the server isn't in it.
        server_list::RecentChoice choice{recent[i].name, recent[i].address, view_.recent_record(i)};
        // The list's own record while it has the server, so that the join is its card's.
        if (shared_) {
            if (const auto index = view_.listed_index(server_list::address_key(recent[i].address)))
                choice.record = shared_->top.at(*index);
        }
        choices.push_back(std::move(choice));
    }
    return choices;
}

void Launcher::remember_joined(const server_list::ServerRecord& record) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (player_files_.remember_joined(record.address, server_list::name_of(record), now))
        show_marks();
}

// "Ver jogadores" and "Avisar quando abrir vaga": the window's player panel and slot watches,
// wired to the cards' menus and to the server query that asks for both.
void Launcher::build_players() {
    using server_list::ServerRecord;
    slot_watch_ = new server_list::SlotWatch(*server_query_, this);
    QObject::connect(cards_, &server_list::CardList::players_requested, this,
                     &Launcher::open_players);
    QObject::connect(cards_, &server_list::CardList::watch_requested, slot_watch_,
                     [this](const ServerRecord& record) {
                         slot_watch_->start(server_query_->key_of(record),
                                            one_line(shown_text(server_list::name_of(record),
                                                                NOTICE_NAME_CHARACTERS)));
                     });
    QObject::connect(
        cards_, &server_list::CardList::unwatch_requested, slot_watch_,
        [this](const ServerRecord& record) { slot_watch_->stop(server_query_->key_of(record)); });
    // Guarded, since the query may go first while the window is torn down.
    const QPointer<server_list::ServerQuery> query = server_query_;
    const QPointer<server_list::SlotWatch> watch = slot_watch_;
    const QPointer<GameActions> game = game_;
    cards_->set_menu_facts([query, watch, game](const ServerRecord& record) {
        server_list::MenuFacts facts;
        if (!query || !watch)
            return facts;
        const std::string key = query->key_of(record);
        facts.full = server_list::flags_of(record, query->measurement(key)).full;
        facts.watched = watch->watched(key);
        facts.watch_room = watch->room();
        facts.password_remembered = game && game->password_remembered(record);
        return facts;
    });
    QObject::connect(slot_watch_, &server_list::SlotWatch::open_requested, this,
                     [this](const std::string& key) {
                         SingleInstance::bring_to_front(*this);
                         cards_->focus_card(key);
                     });
}

void Launcher::open_players(const server_list::ServerRecord& record) {
    // Built when first asked for: nothing in the first frame shows it, and its table with its
    // header views costs about as much as a fifth of the rest of the window.
    if (!player_panel_)
        player_panel_ = new server_list::PlayerPanel(*server_query_, this, canvas_);
    player_panel_->open(record);
}

} // namespace duskpine
