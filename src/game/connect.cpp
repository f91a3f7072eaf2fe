// Joining a server from its card, in the way of the edition.

#include "desktop.h"
#include "edition.h"
#include "game/join.h"
#include "game/steam.h"
#include "launcher.h"
#include "platform/platform.h"

namespace duskpine {

namespace {

void refuse_address(Desktop& desktop, QWidget* parent) {
    desktop.show_error(parent, QStringLiteral("Endereço inválido"),
                       QStringLiteral("O endereço deste servidor não é válido."));
}

} // namespace

void Launcher::connect(const server_list::ServerRecord& record) {
    // A copy: the boxes below run the event loop, and a render meanwhile destroys the card
    // that handed us the record.
    const server_list::ServerRecord server = record;

    if (edition_ == QLatin1String(NOSTEAM)) {
        // Checked before the file dialog, so the user isn't asked for a file in vain.
        if (!game::address_is_safe(server.address)) {
            refuse_address(desktop_, this);
            return;
        }
        std::string hl_exe = nosteam_executable();
        if (hl_exe.empty())
            hl_exe = choose_nosteam_executable();
        if (hl_exe.empty())
            return;
        const game::LaunchPlan plan = game::launch_plan(hl_exe, server.address);
        const platform::Outcome started =
            platform_.processes.start(plan.program, plan.arguments, plan.working_folder);
        if (!started)
            desktop_.show_error(this, QStringLiteral("Não foi possível abrir o jogo"),
                                QString::fromStdString(started.error));
        return;
    }

    // A server's own steam: URI doesn't carry the address, so only the default one is checked.
    if (!game::uses_server_uri(server.connect_uri) && !game::address_is_safe(server.address)) {
        refuse_address(desktop_, this);
        return;
    }
    const std::string uri = game::steam_connect_uri(server.connect_uri, server.address);
    if (platform_.shell.open_uri(uri))
        return;
    if (platform_.shell.open_in_browser(uri))
        return;
    desktop_.set_clipboard_text(QString::fromStdString(server.address));
    desktop_.show_information(
        this, QStringLiteral("Endereço copiado"),
        QStringLiteral("Não foi possível abrir o Steam. O endereço foi copiado."));
}

} // namespace duskpine
