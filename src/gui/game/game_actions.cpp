/*
 * Carries out what the player asks of the game: checking that it is set up, setting it up, and
 * joining a server, by Steam links in one kind of edition and by starting a chosen hl.exe in the
 * other. Slow system calls go through in_background to a worker, which hands back a function that
 * finishes the job on this object's thread, where the dialogs, flags and signals are handled. A
 * join runs from connect through one of two routes, both of which check the address before asking
 * the player for anything, take a password from password_for and finish in end_join. The
 * credential store is reached through usable_store, with remembered_ caching whether an entry
 * exists.
 */
#include "gui/game/game_actions.h"

#include "base/text.h"
#include "core/game/join.h"
#include "core/game/password.h"
#include "core/game/steam.h"
#include "core/server_list/view.h"
#include "core/settings/config.h"
#include "core/settings/kept_settings.h"
#include "gui/desktop/desktop.h"
#include "gui/infrastructure/log.h"
#include "gui/infrastructure/plain_text.h"

#include <QWidget>

namespace duskpine {

namespace {

QString text_of(const std::string& value) {
    return QString::fromStdString(value);
}

// As long as the card shows it, so that the dialog stays small.
constexpr int DIALOG_NAME_CHARACTERS = 60;

// Gives an empty string when password_fault finds nothing wrong, otherwise the message for the one
// fault it reports. password_for hands this function to the dialog and repeats the underlying
// check on the answer.
QString password_refusal(const QString& typed) {
    const auto fault = game::password_fault(typed.toStdString());
    if (!fault)
        return {};
    switch (*fault) {
    case game::PasswordFault::too_long:
        return QStringLiteral("A senha pode ter no máximo 64 bytes.");
    case game::PasswordFault::quote:
        return QStringLiteral("A senha não pode ter aspas.");
    case game::PasswordFault::separator:
        return QStringLiteral("A senha não pode ter ; nem +.");
    case game::PasswordFault::white_space:
        return QStringLiteral("A senha não pode ter espaços, tabulações nem quebras de linha.");
    case game::PasswordFault::control:
        return QStringLiteral("A senha não pode ter caracteres de controle.");
    case game::PasswordFault::not_ascii:
        return QStringLiteral("A senha não pode ter acentos nem caracteres fora do ASCII.");
    case game::PasswordFault::uri_character:
        return QStringLiteral("A senha não pode ter / \\ % ? nem #.");
    }
    // Reached only when the fault matches no case above. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added fault.
    return QStringLiteral("A senha não é válida.");
}

} // namespace

// The window is also the QObject parent, so destroying it deletes this object too, and that waits
// for running workers.
GameActions::GameActions(Edition edition, platform::Platform& platform, settings::KeptFiles& kept,
                         Desktop& desktop, QWidget* window)
    : QObject(window), edition_(edition), platform_(platform), kept_(kept), desktop_(desktop),
      window_(window) {}

// Workers hold a bare `this`, and the one from ready_soon reads members through it, so they must
// have ended before the members are destroyed.
GameActions::~GameActions() {
    // Bounded: every opener is waited for only up to the shell's own bound.
    workers_.waitForDone();
}

// `work` runs on a pool thread and returns a second function, which is queued to this object's
// thread. Keep the slow call in the first and boxes, flags and signals in the second. The second
// must hold something callable, since calling an empty std::function throws.
void GameActions::in_background(std::function<std::function<void()>()> work) {
    workers_.start([this, work = std::move(work)] {
        std::function<void()> then = work();
        // Dropped unseen if this object goes first: the destructor waits for the worker, and
        // a call still queued then goes with the object.
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
    });
}

// Asks nothing of the player, but may block on the registry or on files, which is why ready_soon
// can move it to a worker.
bool GameActions::ready() {
    return readiness_from_steam(edition_) ? cs_installed() : nosteam_executable().has_value();
}

// Answers at once when the source is quick to read. Otherwise it returns std::nullopt, meaning
// "not known yet" rather than "not ready", and the answer follows in readiness_found.
std::optional<bool> GameActions::ready_soon() {
    // The same edition test as in ready(), so that the source judged here is the one ready() will
    // read.
    const bool large = readiness_from_steam(edition_) ? platform_.registry.slow()
                                                      : kept_.large(settings::SETTINGS_FILE_NAME);
    if (!large)
        return ready();
    in_background([this] {
        const bool found = ready();
        return std::function<void()>([this, found] { Q_EMIT readiness_found(found); });
    });
    return std::nullopt;
}

// The two ways report differently: a chosen file emits configured only once it is saved, and
// nothing after a cancel, while install_cs emits install_finished whether or not the link opened.
void GameActions::configure_game() {
    if (setup_chooses_executable(edition_))
        (void)choose_nosteam_executable();
    else
        install_cs();
}

// When the registry gives no value, the game counts as not installed.
bool GameActions::cs_installed() const {
    const auto value =
        platform_.registry.read_current_user(game::STEAM_APP_KEY, game::STEAM_INSTALLED_VALUE);
    return value && game::counts_as_installed(*value);
}

void GameActions::install_cs() {
    if (installing_)
        return;
    // Set before the work is queued and cleared only in the function that comes back, so presses
    // in between open the link once.
    installing_ = true;
    platform::Shell& shell = platform_.shell;
    in_background([this, &shell]() -> std::function<void()> {
        const Outcome opened = shell.open_uri(game::STEAM_INSTALL_URI);
        return [this, opened] {
            if (!opened) {
                qCWarning(log::game).noquote()
                    << "opening" << game::STEAM_INSTALL_URI << "failed:" << text_of(opened.error());
                desktop_.show_error(window_, QStringLiteral("Steam não encontrado"),
                                    QStringLiteral("Instale ou abra a Steam e tente novamente."));
            }
            // Cleared after the error box, which may run the event loop, and before the signal, so
            // a handler may call install_cs again.
            installing_ = false;
            Q_EMIT install_finished();
        };
    });
}

Result<std::string> GameActions::config_path() const {
    auto path = kept_.path_of(settings::SETTINGS_FILE_NAME);
    if (!path)
        return fail("neither APPDATA nor a home folder is known");
    return std::move(*path);
}

// Reads the setting and looks at the disk on each call, so a file moved or deleted since the last
// one is noticed and counts as no choice.
std::optional<std::string> GameActions::nosteam_executable() {
    Result<std::string> hl_exe = settings::read_setting(kept_, settings::CONFIG_FILE);
    // A NUL would end the path early wherever it is passed on as a C string, so the file checked
    // might not be the one named. Such a setting is treated like an empty one.
    if (!hl_exe || hl_exe->empty() || has_nul(*hl_exe))
        return std::nullopt;
    if (!platform_.files.is_regular_file(*hl_exe))
        return std::nullopt;
    return std::move(hl_exe).value();
}

// A cancel returns std::nullopt silently. A failed save also returns std::nullopt, after an error
// box, so a join stops there instead of starting a game whose choice was not kept.
std::optional<std::string> GameActions::choose_nosteam_executable() {
    const QString chosen = desktop_.choose_file(
        window_, QStringLiteral("Selecione o hl.exe do Counter-Strike 1.6"),
        {QStringLiteral("Half-Life executável (hl.exe)"), QStringLiteral("Executáveis (*.exe)")});
    if (chosen.isEmpty())
        return std::nullopt;

    // The file is replaced atomically, so a failure here keeps the earlier choice intact.
    const std::string hl_exe = chosen.toStdString();
    const Outcome stored = settings::write_setting(kept_, settings::CONFIG_FILE, hl_exe);
    if (stored) {
        Q_EMIT configured();
        return hl_exe;
    }
    qCWarning(log::settings).noquote()
        << "the settings file was not saved:" << text_of(stored.error());
    // The system's own description says what went wrong with a file; with no folder to keep it
    // in there is no file to speak of, and the player is told where one is looked for.
    desktop_.show_error(window_, QStringLiteral("Não foi possível salvar a configuração"),
                        stored.kind() == FailureKind::not_found
                            ? QStringLiteral("Nenhuma pasta de configurações foi encontrada: "
                                             "defina APPDATA ou a pasta pessoal (HOME).")
                            : text_of(stored.error()));
    return std::nullopt;
}

// Until a check is set, password_for takes every server as open and asks for nothing.
void GameActions::set_lock_check(std::function<bool(const server_list::ServerRecord&)> locked) {
    locked_ = std::move(locked);
}

void GameActions::set_credentials(platform::CredentialStore* store) {
    credentials_ = store;
    // The cached answers came from the previous store and say nothing about the new one.
    remembered_.clear();
}

// The shared gate for reading, writing and removing passwords: null when no store is set, the
// address yields no key, or the store is unavailable. Callers then carry on as if nothing were
// remembered.
platform::CredentialStore* GameActions::usable_store(const std::string& key) {
    if (!credentials_ || key.empty() || !credentials_->available())
        return nullptr;
    return credentials_;
}

// Caches only whether an entry exists, never the password. The store is checked before the cache,
// so one that has become unavailable gives false even for a cached yes.
bool GameActions::password_remembered(const server_list::ServerRecord& record) {
    const std::string key = game::credential_key(record.address);
    platform::CredentialStore* store = usable_store(key);
    if (!store)
        return false;
    if (const auto known = remembered_.find(key); known != remembered_.end())
        return known->second;
    const auto kept = store->read(key);
    const bool found = kept && kept->has_value();
    // A store that failed to answer is asked again next time.
    if (kept)
        remembered_[key] = found;
    return found;
}

void GameActions::forget_password(const server_list::ServerRecord& record) {
    const std::string key = game::credential_key(record.address);
    platform::CredentialStore* store = usable_store(key);
    if (!store)
        return;
    // Dropped whatever the removal brings: if it fails, the next question goes to the store and
    // still finds the entry.
    remembered_.erase(key);
    if (const Outcome removed = store->remove(key); !removed)
        qCWarning(log::game).noquote()
            << "a remembered password was not removed:" << text_of(removed.error());
}

std::optional<QString> GameActions::password_command(const server_list::ServerRecord& record) {
    const std::string key = game::credential_key(record.address);
    platform::CredentialStore* store = usable_store(key);
    if (!store)
        return std::nullopt;
    // Only a password that the dialog would take goes into the game's console.
    const auto kept = store->read(key);
    // The order matters: each test makes the next dereference valid. An empty entry gives no
    // command, though password_for would accept it for a join.
    if (!kept || !kept->has_value() || (*kept)->empty() || game::password_fault(**kept))
        return std::nullopt;
    return text_of(game::connect_command(server_list::address_key(record.address), **kept));
}

// Three outcomes: an empty string for a server that needs no password, a password to join with, or
// std::nullopt when the join should be given up. An open server gets its empty string without the
// store being touched.
std::optional<std::string> GameActions::password_for(const server_list::ServerRecord& server) {
    if (!locked_ || !locked_(server))
        return std::string();
    const std::string key = game::credential_key(server.address);
    platform::CredentialStore* store = usable_store(key);
    if (store) {
        const auto kept = store->read(key);
        // An entry that fails the check is passed over, and the player is asked as if there were
        // none.
        if (kept && kept->has_value() && !game::password_fault(**kept))
            return **kept;
        if (!kept)
            qCWarning(log::game).noquote()
                << "a remembered password was not read:" << text_of(kept.error());
    }
    // A server the list gave no name is named by its address.
    const QString name = one_line(
        shown_text(server.name_absent() ? server.address : server.name, DIALOG_NAME_CHARACTERS));
    // The third argument tells the dialog whether there is a store to keep the answer in.
    const std::optional<PasswordAnswer> answer =
        desktop_.ask_password(window_, name, store != nullptr, password_refusal);
    if (!answer)
        return std::nullopt;
    std::string typed = answer->password.toStdString();
    // The dialog refused it already; nothing reaches the outside that it wouldn't take.
    if (game::password_fault(typed))
        return std::nullopt;
    // An empty answer is passed on to the join but not stored.
    if (answer->remember && store && !typed.empty()) {
        // Without this, a "no" cached by password_remembered would outlive the write. If the write
        // fails, the join still goes on and the store is asked afresh next time.
        remembered_.erase(key);
        if (const Outcome kept = store->write(key, typed); !kept)
            qCWarning(log::game).noquote()
                << "the password was not remembered:" << text_of(kept.error());
    }
    return typed;
}

// Only shows the box; the caller still has to call end_join.
void GameActions::refuse_address() {
    desktop_.show_error(window_, QStringLiteral("Endereço inválido"),
                        QStringLiteral("O endereço deste servidor não é válido."));
}

// Each way out of a join must come through here once, or joining_ stays set and connect ignores
// later presses. The flag is cleared before the signal, so a handler may start another join.
void GameActions::end_join() {
    joining_ = false;
    Q_EMIT join_finished();
}

// Returns before the game or Steam has been started. join_finished marks the end of the attempt,
// also after a refusal, a cancel or a failure.
void GameActions::connect(const server_list::ServerRecord& record) {
    // A second press, or a queued one, while the first is still under way starts nothing more.
    if (joining_)
        return;
    joining_ = true;
    // The caller's record may be a card's, which a new list destroys while the file dialog or a
    // box runs the event loop.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const server_list::ServerRecord server = record;
    if (joins_through_steam(edition_))
        join_through_steam(server);
    else
        join_without_steam(server);
}

void GameActions::join_without_steam(const server_list::ServerRecord& server) {
    // Checked before the file dialog, so the user isn't asked for a file in vain.
    if (!game::address_is_safe(server.address)) {
        refuse_address();
        end_join();
        return;
    }
    // The saved choice is used while its file is there; otherwise the player picks one, and the
    // join goes on with it at once.
    std::optional<std::string> hl_exe = nosteam_executable();
    if (!hl_exe)
        hl_exe = choose_nosteam_executable();
    if (!hl_exe) {
        end_join();
        return;
    }
    const std::optional<std::string> password = password_for(server);
    if (!password) {
        end_join();
        return;
    }
    platform::Processes& processes = platform_.processes;
    // The plan is built here, before the worker starts, because `server` is a local of connect and
    // is gone once that returns.
    in_background([this, &processes, plan = game::launch_plan(*hl_exe, server.address, *password)] {
        const Outcome started = processes.start(plan.program, plan.arguments, plan.working_folder);
        return std::function<void()>([this, started, program = plan.program] {
            if (!started) {
                qCWarning(log::game).noquote()
                    << "starting" << text_of(program) << "failed:" << text_of(started.error());
                desktop_.show_error(window_, QStringLiteral("Não foi possível abrir o jogo"),
                                    text_of(started.error()));
            }
            end_join();
        });
    });
}

void GameActions::join_through_steam(const server_list::ServerRecord& server) {
    // Built without a password, this URI serves three ends: its absence refuses the address, it is
    // what the log shows, and it is compared with one built with the trial password "x". If "x"
    // changes nothing, the URI has no place for a typed password.
    const std::optional<std::string> plain_uri =
        game::steam_join_uri(server.connect_uri, server.address);
    if (!plain_uri) {
        refuse_address();
        end_join();
        return;
    }
    // A server URI that names its own password takes no other: none is asked for.
    const bool takes_password =
        game::steam_join_uri(server.connect_uri, server.address, "x") != plain_uri;
    const std::optional<std::string> password =
        takes_password ? password_for(server) : std::string();
    if (!password) {
        end_join();
        return;
    }
    std::optional<std::string> join_uri =
        game::steam_join_uri(server.connect_uri, server.address, *password);
    platform::Shell& shell = platform_.shell;
    // The log names the URI without the typed password.
    in_background(
        [this, &shell, uri = std::move(*join_uri), logged = *plain_uri, address = server.address] {
            const Outcome by_shell = shell.open_uri(uri);
            // The browser is tried only when the shell fails. After a shell success this is a copy
            // of it, so the one test of by_browser below covers both, and when that fails both
            // errors are there to log.
            const Outcome by_browser = by_shell ? by_shell : shell.open_in_browser(uri);
            return std::function<void()>([this, logged, address, by_shell, by_browser] {
                if (!by_browser) {
                    qCWarning(log::game).noquote() << "opening" << text_of(logged)
                                                   << "failed: shell:" << text_of(by_shell.error())
                                                   << "browser:" << text_of(by_browser.error());
                    // Only the address is copied, not the URI, which may hold the password.
                    desktop_.set_clipboard_text(text_of(address));
                    desktop_.show_information(
                        window_, QStringLiteral("Endereço copiado"),
                        QStringLiteral("Não foi possível abrir o Steam. O endereço foi copiado."));
                }
                end_join();
            });
        });
}

} // namespace duskpine
