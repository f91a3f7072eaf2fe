// Game setup: the header's game button, Steam readiness and install, the No-Steam edition's
// stored hl.exe.

#include "desktop.h"
#include "edition.h"
#include "flat_button.h"
#include "game/settings.h"
#include "game/steam.h"
#include "launcher.h"
#include "platform/platform.h"
#include "theme.h"

namespace duskpine {

namespace {

const QColor READY_BACKGROUND{0x24, 0x48, 0x37};
const QColor NOT_READY_BACKGROUND{0x44, 0x54, 0x6a};

// Shared by create_game_button and choose_nosteam_executable, so a button made as not ready takes
// on the ready look as soon as a path is stored.
void show_ready(FlatButton* button) {
    button->setText(QStringLiteral("CS 1.6 configurado"));
    button->set_colors(READY_BACKGROUND, theme::WHITE);
}

} // namespace

void Launcher::create_game_button(QWidget* header) {
    const bool steam = edition_ == QLatin1String(STEAM);
    // Only the edition's own check runs: the registry for Steam, otherwise the stored path, read
    // back and tested on disk.
    const bool ready = steam ? cs_installed() : !nosteam_executable().empty();

    game_button_ = new FlatButton(QString(), header);
    if (ready) {
        show_ready(game_button_);
    } else {
        game_button_->setText(steam ? QStringLiteral("Instalar CS 1.6 pela Steam")
                                    : QStringLiteral("Selecionar hl.exe"));
        game_button_->set_colors(NOT_READY_BACKGROUND, theme::WHITE);
    }
    game_button_->set_active_colors(std::nullopt, theme::WHITE);
    game_button_->set_padding(14, 9);
    game_button_->setFont(theme::font(9, true));
    // Connected in both states, so a ready button still lets the user pick another hl.exe.
    QObject::connect(game_button_, &QAbstractButton::clicked, this, &Launcher::configure_game);
}

void Launcher::configure_game() {
    if (edition_ == QLatin1String(NOSTEAM))
        choose_nosteam_executable();
    else
        install_cs();
}

// A value that can't be read counts as not installed. Nothing is cached: each call reads the
// registry again.
bool Launcher::cs_installed() const {
    const auto value =
        platform_.registry.read_current_user(game::STEAM_APP_KEY, game::STEAM_INSTALLED_VALUE);
    return value && game::counts_as_installed(*value);
}

// Nothing here waits for the install or changes the button, which keeps its look even when the URI
// opens.
void Launcher::install_cs() {
    if (!platform_.shell.open_uri(game::STEAM_INSTALL_URI))
        desktop_.show_error(this, QStringLiteral("Steam não encontrado"),
                            QStringLiteral("Instale ou abra a Steam e tente novamente."));
}

// Gives the settings file's path and creates its folder on the way, also when the caller only
// wants to read. `error` may be null and is written only when std::nullopt is returned.
std::optional<std::string> Launcher::config_path(std::string* error) {
    const auto folder = game::settings_folder(platform_.environment);
    if (!folder) {
        if (error)
            *error = QStringLiteral("A pasta pessoal do usuário não foi encontrada.").toStdString();
        return std::nullopt;
    }
    const platform::Outcome created = platform_.files.create_folders(*folder);
    if (!created) {
        if (error)
            *error = created.error;
        return std::nullopt;
    }
    return platform::join_path(*folder, game::SETTINGS_FILE_NAME);
}

// The stored path, or an empty string when any step fails, from finding the folder to the file no
// longer being there. It is read anew on each call, so a moved hl.exe is noticed and
// Launcher::connect asks for it again.
std::string Launcher::nosteam_executable() {
    const auto path = config_path();
    if (!path)
        return {};
    const auto bytes = platform_.files.read(*path);
    if (!bytes)
        return {};
    const auto hl_exe = game::decode_settings(*bytes);
    // A NUL would cut the path short at the system call and name another file.
    if (!hl_exe || hl_exe->empty() || hl_exe->find('\0') != std::string::npos)
        return {};
    return platform_.files.is_regular_file(*hl_exe) ? *hl_exe : std::string();
}

// Returns the path only once it is stored. Cancelling gives an empty string without a message, a
// failed save gives one after an error box, and Launcher::connect stops on either.
std::string Launcher::choose_nosteam_executable() {
    const QString chosen = desktop_.choose_file(
        this, QStringLiteral("Selecione o hl.exe do Counter-Strike 1.6"),
        {QStringLiteral("Half-Life executável (hl.exe)"), QStringLiteral("Executáveis (*.exe)")});
    if (chosen.isEmpty())
        return {};

    // The file is replaced atomically, so a failure here keeps the earlier choice intact.
    std::string error;
    const std::string hl_exe = chosen.toStdString();
    const auto path = config_path(&error);
    if (path) {
        const platform::Outcome stored =
            platform_.files.replace(*path, game::encode_settings(hl_exe));
        if (stored) {
            // The button must exist by now, so create_game_button has to run before any path that
            // leads here.
            show_ready(game_button_);
            return hl_exe;
        }
        // config_path has filled `error` when there is no path, so the one box below serves both
        // failures.
        error = stored.error;
    }
    desktop_.show_error(this, QStringLiteral("Não foi possível salvar a configuração"),
                        QString::fromStdString(error));
    return {};
}

} // namespace duskpine
