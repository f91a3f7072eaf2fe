#include "window/launcher.h"

#include "core/settings/config.h"
#include "gui/desktop.h"
#include "gui/flat_button.h"
#include "gui/game/game_actions.h"
#include "gui/server_list/card_list.h"
#include "gui/server_list/refresh_cycle.h"
#include "gui/server_list/server_query.h"
#include "gui/status_line.h"
#include "gui/theme.h"
#include "platform/platform.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace duskpine {

Edition choose_edition(const platform::Platform& platform) {
    const platform::Environment& environment = platform.environment;
    return edition_from(environment.variable("DUSKPINE_EDITION"), environment.executable_name());
}

namespace {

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

template <typename Label>
Label* styled(Label* label, const QColor& color, int point_size, bool bold) {
    label->setFont(theme::font(point_size, bold));
    paint_background(label, theme::BG);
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
    WidthFollower(QWidget* viewport, QWidget* content) : QObject(viewport), content_(content) {
        viewport->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* viewport = static_cast<QWidget*>(watched);
            content_->resize(viewport->width(), content_->height());
        }
        return false;
    }

private:
    QWidget* content_;
};

} // namespace

Launcher::Launcher(Edition edition, server_list::Endpoint endpoint, platform::Platform& platform,
                   Desktop& desktop, QWidget* parent)
    : Launcher(edition, std::move(endpoint), platform,
               settings::settings_folder(platform.environment), desktop, parent) {}

Launcher::Launcher(Edition edition, server_list::Endpoint endpoint, platform::Platform& platform,
                   std::optional<std::string> settings_folder, Desktop& desktop, QWidget* parent)
    : QWidget(parent), edition_(edition), kept_(platform.files, std::move(settings_folder)),
      server_query_(new server_list::ServerQuery(
          server_list::ServerQuery::local_service(endpoint.url), this)),
      refresh_cycle_(new server_list::RefreshCycle(std::move(endpoint), this)),
      game_(new GameActions(edition, platform, kept_, desktop, this)) {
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
    QObject::connect(refresh_cycle_, &server_list::RefreshCycle::listed, this,
                     qOverload<const server_list::SharedDocument&>(&Launcher::render));
    QObject::connect(refresh_cycle_, &server_list::RefreshCycle::failed, this,
                     &Launcher::show_error);
    QObject::connect(cards_, &server_list::CardList::play_requested, game_, &GameActions::connect);
    cards_->set_latency_source(server_query_);
    QObject::connect(server_query_, &server_list::ServerQuery::measured, cards_,
                     &server_list::CardList::show_latency);
    QObject::connect(cards_, &server_list::CardList::near_view_changed, server_query_,
                     &server_list::ServerQuery::set_near_view);
    QObject::connect(game_, &GameActions::configured, this, &Launcher::show_game_ready);
    // Copying a card's address or name needs no failed Steam attempt first.
    QObject::connect(cards_, &server_list::CardList::copy_requested, this,
                     [&desktop](const QString& text) { desktop.set_clipboard_text(text); });
    // F5 and Ctrl+R do exactly what the refresh button does.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
        QObject::connect(new QShortcut(keys, this), &QShortcut::activated, refresh_button_,
                         &QAbstractButton::click);
    refresh_cycle_->refresh();
}

Launcher::~Launcher() = default;

void Launcher::build_header() {
    auto* header = new QWidget(this);
    QHBoxLayout* row = painted_row(header, 28, 22);

    row->addWidget(make_label(QStringLiteral("DUSK"), theme::TEXT, 25, true, header));
    row->addWidget(make_label(QStringLiteral("PINE"), theme::GREEN, 25, true, header));
    QLabel* tagline = make_label(QStringLiteral("  LAUNCHER"), theme::MUTED, 12, true, header);
    tagline->setContentsMargins(0, 10, 0, 0);
    row->addWidget(tagline);
    row->addStretch(1);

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
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The canvas shows no text of its own, but its size hint measures a line of its font: the
    // status line's, already loaded, rather than the system's default, which nothing else uses.
    canvas_->setFont(theme::font(10));
    canvas_->setWidgetResizable(false);
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paint_background(canvas_->viewport(), theme::BG);

    cards_ = new server_list::CardList();
    canvas_->setWidget(cards_);
    new WidthFollower(canvas_->viewport(), cards_);
    row->addWidget(canvas_);

    static_cast<QVBoxLayout*>(layout())->addWidget(holder, 1);
}

void Launcher::create_game_button(QWidget* header) {
    game_button_ = new FlatButton(QString(), header);
    if (game_->ready()) {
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

void Launcher::show_game_ready() {
    game_button_->setText(QStringLiteral("CS 1.6 configurado"));
    game_button_->set_colors(QColor(0x24, 0x48, 0x37), theme::WHITE);
}

void Launcher::render(const server_list::ServerListDocument& document) {
    render(server_list::share(document));
}

void Launcher::render(const server_list::SharedDocument& shared) {
    const server_list::ServerListDocument& document = *shared;
    // The user's place in the list survives the rebuild, as far as the new list reaches; the
    // list itself then moves the view to the server it was at, when that server is still there.
    const int place = canvas_->verticalScrollBar()->value();
    {
        // One lay-out and one show for the whole list, however long it is.
        const server_list::CardList::Batch batch(*cards_);
        cards_->clear();
        if (document.top.empty())
            cards_->add_message(QStringLiteral("Nenhum servidor disponível no momento."), 14);
        else
            cards_->add_cards(shared);
        canvas_->verticalScrollBar()->setValue(place);
    }
    // The new cards already show their servers' last measurements; now they are asked again.
    server_query_->set_list(document.top);
    const auto [near_first, near_last] = cards_->near_view();
    server_query_->set_near_view(near_first, near_last);

    status_->set_text(QString::number(document.online_count()) +
                      QStringLiteral(" servidor(es) online \u00b7 ") +
                      QString::number(document.top.size()) +
                      QStringLiteral(" cadastrado(s) \u00b7 atualização automática a cada ") +
                      QString::fromStdString(document.refresh_shown) + QStringLiteral(" segundos"));
    Q_EMIT outcome_shown();
}

void Launcher::show_error(const QString& reason) {
    status_->set_text(QStringLiteral("Não foi possível atualizar. Nova tentativa em 20 segundos."));
    // The reason stays out of the status text; it is there for whoever looks closer.
    status_->set_reason(reason);
    if (cards_->empty())
        cards_->add_message(QStringLiteral("Sem conexão com a API DuskPine.\n"
                                           "Verifique sua internet e tente novamente."),
                            13);
    Q_EMIT outcome_shown();
}

} // namespace duskpine
