#include "gui/desktop/font_warm_up.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef DUSKPINE_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>
#endif

namespace duskpine {

struct FontWarmUp::State {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = true;

    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        done_changed.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [this] { return done; });
    }
};

namespace {

// The warm-up that is running, for the UI thread's code that measures the first text. Only the
// UI thread reads or writes it.
std::shared_ptr<FontWarmUp::State>& running() {
    static std::shared_ptr<FontWarmUp::State> state;
    return state;
}

#ifdef DUSKPINE_HAVE_FONTCONFIG

void* read_font_configuration(void* state_copy) {
    const std::unique_ptr<std::shared_ptr<FontWarmUp::State>> state(
        static_cast<std::shared_ptr<FontWarmUp::State>*>(state_copy));
    // Loads the configuration that every later fontconfig call, Qt's included, goes on using.
    FcInit();
    {
        const std::lock_guard<std::mutex> lock((*state)->mutex);
        (*state)->done = true;
    }
    (*state)->done_changed.notify_all();
    return nullptr;
}

// Starts the reading on a thread of its own; false when there is no other processor for it.
bool start_reading(const std::shared_ptr<FontWarmUp::State>& state) {
    // A new thread often starts on its creator's processor and keeps it from the UI thread for
    // as long as the reading lasts, so it is kept to the others.
    cpu_set_t others;
    CPU_ZERO(&others);
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof others, &others) != 0 || here < 0 || CPU_COUNT(&others) < 2)
        return false;
    CPU_CLR(here, &others);

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
    state->done = false;
    auto* state_copy = new std::shared_ptr<FontWarmUp::State>(state);
    pthread_t thread{};
    const bool started =
        pthread_create(&thread, &attributes, read_font_configuration, state_copy) == 0;
    if (!started) {
        delete state_copy;
        state->done = true;
    }
    pthread_attr_destroy(&attributes);
    return started;
}

#endif

} // namespace

FontWarmUp::FontWarmUp() : state_(std::make_shared<State>()) {
#ifdef DUSKPINE_HAVE_FONTCONFIG
    if (!running() && start_reading(state_))
        running() = state_;
#endif
}

FontWarmUp::~FontWarmUp() {
    state_->wait();
    if (running() == state_)
        running().reset();
}

void FontWarmUp::wait_for_reading() {
    if (running())
        running()->wait();
}

} // namespace duskpine
