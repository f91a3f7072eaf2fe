/*
 * Looks names up on a few detached threads that share one mutex-guarded state with their owner.
 * `start` queues a key and name, adding a thread if none is idle; `serve` takes the pair, resolves
 * it unlocked and posts the answer to the receiver's event loop. Each thread holds the state by
 * `shared_ptr`, so it outlives the owner, and a null receiver tells the threads to end.
 */
#include "gui/server_query/name_lookups.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace duskpine::server_list {

struct NameLookups::Shared {
    std::mutex mutex;
    std::condition_variable work;
    std::deque<std::pair<std::string, std::string>> queue;
    QObject* receiver = nullptr; // nullptr once the owner is gone
    Done done;
    Resolve resolve = &NameLookups::system_resolve;
    int threads = 0;
    int idle = 0;
};

namespace {

void serve(const std::shared_ptr<NameLookups::Shared>& shared) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        ++shared->idle;
        // The condition is tested before sleeping, so a name queued before this thread first got
        // the lock isn't missed.
        shared->work.wait(lock, [&] { return !shared->queue.empty() || !shared->receiver; });
        --shared->idle;
        if (!shared->receiver)
            break;
        auto [key, name] = std::move(shared->queue.front());
        shared->queue.pop_front();
        // Copied under the lock: `set_resolve` may replace it while this lookup runs.
        const NameLookups::Resolve resolve = shared->resolve;
        // Unlocked while blocking, or `start`, `cancel` and the destructor would wait for the
        // resolver.
        lock.unlock();
        const std::vector<std::string> found = resolve(name);
        lock.lock();
        // Posted under the lock, so the owner can't go between the check and the post; what
        // is posted to an object that is then destroyed is dropped with it.
        if (!shared->receiver)
            break;
        QMetaObject::invokeMethod(
            shared->receiver,
            [done = shared->done, key = std::move(key), found] { done(key, found); },
            Qt::QueuedConnection);
    }
    // Both breaks leave the loop with the lock held, which this count needs.
    --shared->threads;
}

} // namespace

NameLookups::NameLookups(QObject* receiver, Done done) : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
    shared_->done = std::move(done);
}

NameLookups::~NameLookups() {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    // Idle threads wake to see this; one inside a lookup sees it on relocking and drops its
    // answer.
    shared_->receiver = nullptr;
    shared_->queue.clear();
    shared_->work.notify_all();
}

void NameLookups::set_resolve(Resolve resolve) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->resolve = std::move(resolve);
}

std::vector<std::string> NameLookups::system_resolve(const std::string& name) {
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(name));
    std::vector<std::string> found;
    if (info.error() != QHostInfo::NoError)
        return found;
    for (const QHostAddress& address : info.addresses())
        found.push_back(address.toString().toStdString());
    return found;
}

bool NameLookups::start(const std::string& key, const std::string& name) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    // Running lookups have left the queue: with four running and sixteen waiting, the next is
    // refused.
    if (shared_->queue.size() >= static_cast<std::size_t>(MAX_QUEUED))
        return false;
    shared_->queue.emplace_back(key, name);
    if (shared_->idle == 0 && shared_->threads < MAX_THREADS) {
        // Detached: a thread stuck in the system's resolver must not hold up the exit.
        ++shared_->threads;
        std::thread(serve, shared_).detach();
    }
    shared_->work.notify_one();
    return true;
}

void NameLookups::cancel(const std::string& key) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    auto& queue = shared_->queue;
    // Removes every entry under `key`, since `start` accepts duplicates.
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const auto& entry) { return entry.first == key; }),
                queue.end());
}

} // namespace duskpine::server_list
