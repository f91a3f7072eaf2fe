// The refresh cycle: start a fetch, show its outcome, schedule the next one.

#include "launcher.h"
#include "server_list/card_list.h"
#include "server_list/fetch.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace duskpine {

void Launcher::refresh() {
    status_->setText(QStringLiteral("Atualizando lista de servidores..."));
    load_api();
}

void Launcher::load_api() {
    // Fetches may overlap; each one delivers its own outcome and then goes away.
    auto* fetch = new server_list::Fetch(*network_, endpoint_, this);
    QObject::connect(fetch, &server_list::Fetch::succeeded, this,
                     [this, fetch](const server_list::ServerListDocument& document) {
                         fetch->deleteLater();
                         render(document);
                     });
    QObject::connect(fetch, &server_list::Fetch::failed, this, [this, fetch] {
        fetch->deleteLater();
        show_error();
    });
    after_first_frame([fetch] { fetch->start(); });
}

void Launcher::render(const server_list::ServerListDocument& document) {
    // The user's place in the list survives the rebuild, as far as the new list reaches.
    const int place = canvas_->verticalScrollBar()->value();
    {
        // One lay-out and one show for the whole list, however long it is.
        const server_list::CardList::Batch batch(*cards_);
        cards_->clear();
        if (document.top.empty())
            cards_->add_message(QStringLiteral("Nenhum servidor disponível no momento."), 14);
        for (std::size_t i = 0; i < document.top.size(); ++i)
            server_card(document.top[i], static_cast<int>(i) + 1);
    }
    canvas_->verticalScrollBar()->setValue(place);

    status_->setText(QString::number(document.online_count()) +
                     QStringLiteral(" servidor(es) online \u00b7 ") +
                     QString::number(document.top.size()) +
                     QStringLiteral(" cadastrado(s) \u00b7 atualização automática a cada ") +
                     QString::fromStdString(document.refresh_shown) + QStringLiteral(" segundos"));

    // Starting the one pending timer again replaces whatever it was waiting for.
    after_id_.start(server_list::refresh_delay_ms(document.refresh_seconds));
    Q_EMIT outcome_shown();
}

void Launcher::show_error() {
    status_->setText(QStringLiteral("Não foi possível atualizar. Nova tentativa em 20 segundos."));
    if (cards_->empty())
        cards_->add_message(QStringLiteral("Sem conexão com a API DuskPine.\n"
                                           "Verifique sua internet e tente novamente."),
                            13);
    after_id_.start(20000);
    Q_EMIT outcome_shown();
}

void Launcher::server_card(const server_list::ServerRecord& record, int position) {
    cards_->add_card(record, position, [this](const server_list::ServerRecord& chosen) {
        // Posted, so that connect never runs inside the card's own click handling.
        QMetaObject::invokeMethod(
            this, [this, chosen] { connect(chosen); }, Qt::QueuedConnection);
    });
}

} // namespace duskpine
