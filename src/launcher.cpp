/*
 * Builds the main window's widgets and holds back work that should wait for the first drawn frame.
 * The constructor sets up three triggers for first_frame_shown(), then the column layout, the
 * header with its status line and the scrolling card list, and ends by calling refresh(). Work
 * given to after_first_frame() is queued until the earliest trigger fires, and runs at once from
 * then on. The refresh button and the after_id_ timer both lead back to refresh().
 */
#include "launcher.h"

#include "desktop.h"
#include "edition.h"
#include "flat_button.h"
#include "platform/platform.h"
#include "server_list/card_list.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

namespace duskpine {

QString choose_edition(const platform::Platform& platform) {
    const platform::Environment& environment = platform.environment;
    return QString::fromStdString(
        edition_from(environment.variable("DUSKPINE_EDITION"), environment.executable_name()));
}

namespace {

// Changes the Window role alone, on a copy of the palette, so the widget's other colours stay. A
// child widget doesn't paint that role by itself, hence the auto-fill.
void paint_background(QWidget* widget, const QColor& background) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
}

QLabel* make_label(const QString& text, const QColor& color, int point_size, bool bold,
                   QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(point_size, bold));
    paint_background(label, theme::BG);
    // Read after paint_background(), so this copy already carries the background; a palette taken
    // earlier would undo it when set.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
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
            // The height is passed back unchanged: a 900 by 2000 list becomes 700 by 2000 when the
            // viewport shrinks to 700.
            content_->resize(viewport->width(), content_->height());
        }
        // False lets the event go on to the viewport, which still has to handle its own resize.
        return false;
    }

private:
    QWidget* content_;
};

// Tells the launcher when its window's first frame has been drawn: the window is drawn while
// its first expose event is handled, so the notice is posted from there.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> shown)
        : QObject(window), window_(window), shown_(std::move(shown)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The native window may not exist yet when the constructor runs, so the watch goes in two
        // steps: the widget's Show event first, then events of its window handle.
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
        // An Expose event also arrives when a window stops being visible, so isExposed() has to
        // confirm it.
        if (watched != window_ && event->type() == QEvent::Expose &&
            static_cast<QWindow*>(watched)->isExposed()) {
            // A zero timer runs once the current event has been handled, and having window_ as its
            // context cancels it if the window is destroyed first.
            QTimer::singleShot(0, window_, shown_);
            // Deletion is deferred because this object's own filter is still running. Another
            // expose before then posts a second notice, which first_frame_shown() ignores.
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> shown_;
};

} // namespace

Launcher::Launcher(QString edition, Endpoint endpoint, platform::Platform& platform,
                   Desktop& desktop, QWidget* parent)
    : QWidget(parent), edition_(std::move(edition)), endpoint_(std::move(endpoint)),
      platform_(platform), desktop_(desktop), network_(new QNetworkAccessManager(this)) {
    setWindowTitle(
        QStringLiteral("DuskPine Launcher \u2014 ") +
        (edition_ == QLatin1String(STEAM) ? QStringLiteral("Steam") : QStringLiteral("No-Steam")));
    resize(980, 650);
    setMinimumSize(760, 500);
    paint_background(this, theme::BG);

    // The first fetch waits for the window's first frame, so loading the TLS library doesn't
    // hold up the window. A window that isn't being shown, or that isn't drawn within a
    // second (a minimised start), doesn't hold up the fetch either.
    new FirstFrameWatch(this, [this] { first_frame_shown(); });
    // Runs when the event loop starts. A window shown before that, as in main(), is visible by
    // then and keeps waiting for its frame.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            first_frame_shown();
    });
    QTimer::singleShot(1000, this, [this] { first_frame_shown(); });

    // Single-shot, so each start of the timer leads to at most one refresh.
    after_id_.setSingleShot(true);
    QObject::connect(&after_id_, &QTimer::timeout, this, &Launcher::refresh);

    // Has to exist before build_header() and build_list(), which fetch it through layout() and
    // would get a null pointer otherwise.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_header();
    build_list();
    refresh();
}

Launcher::~Launcher() = default;

void Launcher::after_first_frame(std::function<void()> work) {
    if (first_frame_shown_)
        work();
    else
        waiting_for_first_frame_.push_back(std::move(work));
}

void Launcher::first_frame_shown() {
    if (first_frame_shown_)
        return;
    // Set before the queue runs, so work that itself calls after_first_frame() runs directly
    // instead of joining a queue that nobody would empty again.
    first_frame_shown_ = true;
    // The exchange leaves the member empty and loops over a separate vector, so each piece of work
    // runs once.
    for (const std::function<void()>& work : std::exchange(waiting_for_first_frame_, {}))
        work();
}

void Launcher::build_header() {
    auto* header = new QWidget(this);
    paint_background(header, theme::BG);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(28, 22, 28, 22);
    row->setSpacing(0);

    row->addWidget(make_label(QStringLiteral("DUSK"), theme::TEXT, 25, true, header));
    row->addWidget(make_label(QStringLiteral("PINE"), theme::GREEN, 25, true, header));
    // The leading spaces separate this label from the name, as the row has no spacing; the top
    // margin lowers the smaller text beside the 25-point words.
    QLabel* tagline = make_label(QStringLiteral("  LAUNCHER"), theme::MUTED, 12, true, header);
    tagline->setContentsMargins(0, 10, 0, 0);
    row->addWidget(tagline);
    // Takes up the spare width, which pushes the buttons to the right edge.
    row->addStretch(1);

    // Comes before the button is added to the row, because game_button_ starts out null.
    create_game_button(header);
    row->addSpacing(10);
    row->addWidget(game_button_);
    row->addSpacing(10);

    refresh_button_ = new FlatButton(QStringLiteral("Atualizar agora"), header);
    refresh_button_->set_colors(theme::PURPLE, theme::WHITE);
    refresh_button_->set_active_colors(QColor(0x65, 0x20, 0xc4), theme::WHITE);
    refresh_button_->set_padding(18, 9);
    refresh_button_->setFont(theme::font(10, true));
    QObject::connect(refresh_button_, &QAbstractButton::clicked, this, &Launcher::refresh);
    row->addWidget(refresh_button_);

    status_ =
        make_label(QStringLiteral("Consultando servidores..."), theme::MUTED, 10, false, this);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_->setContentsMargins(30, 1, 30, 1);

    // The order of insertion is the order on screen, so build_header() must run before
    // build_list() to stay above the cards.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addWidget(header);
    column->addWidget(status_);
}

void Launcher::build_list() {
    auto* holder = new QWidget(this);
    paint_background(holder, theme::BG);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(0);

    canvas_ = new QScrollArea(holder);
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setFocusPolicy(Qt::NoFocus);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent scroll bar keeps the viewport's width the same whether or not the cards
    // overflow, so they don't shift sideways.
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area leaves the list's size alone; WidthFollower sets the width instead.
    canvas_->setWidgetResizable(false);
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paint_background(canvas_->viewport(), theme::BG);

    // Created without a parent because setWidget() takes ownership of it.
    cards_ = new server_list::CardList();
    canvas_->setWidget(cards_);
    new WidthFollower(canvas_->viewport(), cards_);
    row->addWidget(canvas_);

    // The only row with a stretch factor, so extra window height goes to the list.
    static_cast<QVBoxLayout*>(layout())->addWidget(holder, 1);
}

} // namespace duskpine
