// Placeholder until game setup lands.
#include "flat_button.h"
#include "launcher.h"
#include "theme.h"

#include <QHBoxLayout>

namespace duskpine {

void Launcher::create_game_button(QWidget* header) {
    game_button_ = new FlatButton(QStringLiteral("Instalar CS 1.6 pela Steam"), header);
    game_button_->set_colors(QColor(0x44, 0x54, 0x6a), theme::WHITE);
    game_button_->set_padding(14, 9);
    game_button_->setFont(theme::font(9, true));
}

bool Launcher::cs_installed() const { return false; }
void Launcher::install_cs() {}
std::optional<std::string> Launcher::config_path(std::string*) { return std::nullopt; }
std::string Launcher::nosteam_executable() { return {}; }
std::string Launcher::choose_nosteam_executable() { return {}; }
void Launcher::configure_game() {}
void Launcher::connect(const server_list::ServerRecord&) {}

} // namespace duskpine
