#include "gui/game/game_actions.h"

#include "base/text.h"
#include "core/game/join.h"
#include "core/game/settings.h"
#include "core/game/steam.h"
#include "gui/desktop.h"
#include "gui/log.h"

#include <QWidget>

namespace duskpine {

namespace {

QString text_of(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

GameActions::GameActions(Edition edition, platform::Platform& platform, Desktop& desktop,
                         QWidget* window)
    : QObject(window), edition_(edition), platform_(platform), desktop_(desktop), window_(window) {}

bool GameActions::ready() {
    return readiness_from_steam(edition_) ? cs_installed() : nosteam_executable().has_value();
}

void GameActions::configure_game() {
    if (setup_chooses_executable(edition_))
        (void)choose_nosteam_executable();
    else
        install_cs();
}

bool GameActions::cs_installed() const {
    const auto value =
        platform_.registry.read_current_user(game::STEAM_APP_KEY, game::STEAM_INSTALLED_VALUE);
    return value && game::counts_as_installed(*value);
}

void GameActions::install_cs() {
    const Outcome opened = platform_.shell.open_uri(game::STEAM_INSTALL_URI);
    if (opened)
        return;
    qCWarning(log::game).noquote()
        << "opening" << game::STEAM_INSTALL_URI << "failed:" << text_of(opened.error());
    desktop_.show_error(window_, QStringLiteral("Steam não encontrado"),
                        QStringLiteral("Instale ou abra a Steam e tente novamente."));
}

Result<std::string> GameActions::config_path() {
    const auto folder = game::settings_folder(platform_.environment);
    if (!folder)
        return fail("neither APPDATA nor a home folder is known");
    if (const Outcome created = platform_.files.create_folders(*folder); !created)
        return fail(created.error());
    return platform::join_path(*folder, game::SETTINGS_FILE_NAME);
}

std::optional<std::string> GameActions::nosteam_executable() {
    const auto path = config_path();
    if (!path)
        return std::nullopt;
    const auto bytes = platform_.files.read(*path);
    if (!bytes)
        return std::nullopt;
    auto hl_exe = game::decode_settings(*bytes);
    if (!hl_exe || hl_exe->empty() || has_nul(*hl_exe))
        return std::nullopt;
    if (!platform_.files.is_regular_file(*hl_exe))
        return std::nullopt;
    return hl_exe;
}

std::optional<std::string> GameActions::choose_nosteam_executable() {
    const QString chosen = desktop_.choose_file(
        window_, QStringLiteral("Selecione o hl.exe do Counter-Strike 1.6"),
        {QStringLiteral("Half-Life executável (hl.exe)"), QStringLiteral("Executáveis (*.exe)")});
    if (chosen.isEmpty())
        return std::nullopt;

    // The file is replaced atomically, so a failure here keeps the earlier choice intact.
    const std::string hl_exe = chosen.toStdString();
    const Result<std::string> path = config_path();
    const Outcome stored =
        path ? platform_.files.replace(*path, game::encode_settings(hl_exe)) : fail(path.error());
    if (stored) {
        Q_EMIT configured();
        return hl_exe;
    }
    qCWarning(log::settings).noquote()
        << "the settings file was not saved:" << text_of(stored.error());
    desktop_.show_error(window_, QStringLiteral("Não foi possível salvar a configuração"),
                        text_of(stored.error()));
    return std::nullopt;
}

void GameActions::refuse_address() {
    desktop_.show_error(window_, QStringLiteral("Endereço inválido"),
                        QStringLiteral("O endereço deste servidor não é válido."));
}

void GameActions::connect(const server_list::ServerRecord& record) {
    const server_list::ServerRecord server = record;

    if (!joins_through_steam(edition_)) {
        // Checked before the file dialog, so the user isn't asked for a file in vain.
        if (!game::address_is_safe(server.address)) {
            refuse_address();
            return;
        }
        std::optional<std::string> hl_exe = nosteam_executable();
        if (!hl_exe)
            hl_exe = choose_nosteam_executable();
        if (!hl_exe)
            return;
        const game::LaunchPlan plan = game::launch_plan(*hl_exe, server.address);
        const Outcome started =
            platform_.processes.start(plan.program, plan.arguments, plan.working_folder);
        if (!started) {
            qCWarning(log::game).noquote()
                << "starting" << text_of(plan.program) << "failed:" << text_of(started.error());
            desktop_.show_error(window_, QStringLiteral("Não foi possível abrir o jogo"),
                                text_of(started.error()));
        }
        return;
    }

    // A server's own steam: URI doesn't carry the address, so only the default one is checked.
    if (!game::uses_server_uri(server.connect_uri) && !game::address_is_safe(server.address)) {
        refuse_address();
        return;
    }
    const std::string uri = game::steam_connect_uri(server.connect_uri, server.address);
    const Outcome shell = platform_.shell.open_uri(uri);
    if (shell)
        return;
    const Outcome browser = platform_.shell.open_in_browser(uri);
    if (browser)
        return;
    qCWarning(log::game).noquote()
        << "opening" << text_of(uri) << "failed: shell:" << text_of(shell.error())
        << "browser:" << text_of(browser.error());
    desktop_.set_clipboard_text(text_of(server.address));
    desktop_.show_information(
        window_, QStringLiteral("Endereço copiado"),
        QStringLiteral("Não foi possível abrir o Steam. O endereço foi copiado."));
}

} // namespace duskpine
