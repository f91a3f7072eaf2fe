#include "gui/network/network.h"

#include "gui/infrastructure/log.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <utility>

#ifdef DUSKPINE_NETWORK_MODULE
#include <dlfcn.h>
#endif

namespace duskpine::network {

namespace {

// Set and read on the UI thread only.
struct Source {
    std::function<Network*()> make;
    std::optional<Network*> made;
};

Source& source() {
    static Source state;
    return state;
}

} // namespace

void set_source(std::function<Network*()> make) {
    source().make = std::move(make);
    source().made.reset();
}

Network* get() {
    Source& state = source();
    if (!state.made) {
        state.made = state.make ? state.make() : nullptr;
        if (!*state.made)
            qCWarning(log::fetch) << "the network's parts are missing: no list and no query";
    }
    return *state.made;
}

bool ready() {
    return source().made.has_value();
}

Network* load_module(const std::vector<QString>& folders) {
#ifdef DUSKPINE_NETWORK_MODULE
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral(DUSKPINE_NETWORK_MODULE));
        if (!QFileInfo::exists(path))
            continue;
        // Local: the module's own copies of what it shares with the program stay its own.
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            qCWarning(log::fetch).noquote() << "can't load" << path << ":" << dlerror();
            return nullptr;
        }
        using Entry = Network* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, "duskpine_network"));
        if (!entry) {
            qCWarning(log::fetch).noquote() << path << "is not the launcher's network module";
            return nullptr;
        }
        return entry();
    }
    qCWarning(log::fetch).noquote()
        << "the network module" << DUSKPINE_NETWORK_MODULE << "is in none of" << folders;
    return nullptr;
#else
    (void)folders;
    return nullptr;
#endif
}

} // namespace duskpine::network
