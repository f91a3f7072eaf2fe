/*
 * Holds the process's one network source and hands out what it makes. A setter stores a maker, the
 * first ask runs it, and the answer is kept for later asks. A maker from set_source runs at once
 * on the calling thread; the module loader runs on a worker thread, started by when_ready, while
 * callbacks queue up. get doesn't start that thread, so before the load has ended it answers
 * nullptr.
 */
#include "gui/network/network.h"

#include "gui/infrastructure/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#ifdef DUSKPINE_NETWORK_MODULE
#include <dlfcn.h>
#endif

namespace duskpine::network {

namespace {

// Set and read on the UI thread only.
struct Source {
    std::function<Network*()> make;
    bool on_worker = false;
    // Empty until the source has answered. A null pointer inside is an answer too: there is no
    // network, and the maker isn't run again.
    std::optional<Network*> made;
    bool loading = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void(Network*)>>> waiting;
};

Source& source() {
    static Source state;
    return state;
}

void made(Network* network) {
    Source& state = source();
    state.made = network;
    state.loading = false;
    if (!network)
        qCWarning(log::fetch) << "the network's parts are missing: no list and no query";
    // The list is emptied before the walk, so a callback that calls when_ready can't change what
    // is being walked; with the answer already set, it is served at once.
    for (auto& [context, ready] : std::exchange(state.waiting, {}))
        if (context)
            ready(network);
}

// A source that isn't the module's loader (or none) answers at once, on the first ask.
void make_at_once() {
    Source& state = source();
    if (!state.made && !state.loading && !state.on_worker)
        made(state.make ? state.make() : nullptr);
}

} // namespace

void set_source(std::function<Network*()> make) {
    source() = Source{};
    source().make = std::move(make);
}

void set_module_source(std::vector<QString> folders) {
    source() = Source{};
    source().make = [folders = std::move(folders)] { return load_module(folders); };
    source().on_worker = true;
}

void when_ready(QObject* context, std::function<void(Network*)> ready) {
    Source& state = source();
    make_at_once();
    if (state.made) {
        ready(*state.made);
        return;
    }
    state.waiting.emplace_back(context, std::move(ready));
    if (std::exchange(state.loading, true))
        return;
    // The answer comes back through the application's event loop; a program that ends first
    // drops it with the connection.
    auto result = std::make_shared<Network*>(nullptr);
    // The maker is copied, so the worker doesn't touch the shared state; it fills only `result`,
    // which is read after the thread has finished.
    QThread* loader = QThread::create([result, make = state.make] { *result = make(); });
    QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    QObject::connect(loader, &QThread::finished, QCoreApplication::instance(),
                     [result] { made(*result); });
    loader->start();
}

Network* get() {
    make_at_once();
    return source().made.value_or(nullptr);
}

Network* load_module(const std::vector<QString>& folders) {
#ifdef DUSKPINE_NETWORK_MODULE
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral(DUSKPINE_NETWORK_MODULE));
        if (!QFileInfo::exists(path))
            continue;
        // Local: the module's own copies of what it shares with the program stay its own.
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        // A module that exists but won't load ends the search: later folders aren't tried.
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
        // The library stays open, because the object returned runs code that lives in it.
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
