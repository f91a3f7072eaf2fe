#include "gui/desktop/font_reading.h"

#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

// The C library's own primitives, with no C++ runtime: the starter that uses this links nothing
// else, and plain static data is never destroyed while the reading thread may still use it.
namespace duskpine::font_reading {

namespace {

pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t done_changed = PTHREAD_COND_INITIALIZER;
bool started = false;
bool done = false;
int (*fontconfig_init)() = nullptr;

void* read(void*) {
    // Loads the configuration that every later fontconfig call, Qt's included, goes on using.
    fontconfig_init();
    pthread_mutex_lock(&mutex);
    done = true;
    pthread_cond_broadcast(&done_changed);
    pthread_mutex_unlock(&mutex);
    return nullptr;
}

bool start_locked() {
    if (started)
        return false;
    // A new thread often starts on its creator's processor and keeps it from the UI thread for
    // as long as the reading lasts, so it is kept to the others.
    cpu_set_t others;
    CPU_ZERO(&others);
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof others, &others) != 0 || here < 0 || CPU_COUNT(&others) < 2)
        return false;
    CPU_CLR(here, &others);
    // The system's own library, by its name: Qt's libraries load this same one.
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!fontconfig)
        return false;
    fontconfig_init = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"));
    if (!fontconfig_init)
        return false;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
    pthread_t thread{};
    started = pthread_create(&thread, &attributes, read, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

} // namespace

bool start() {
    pthread_mutex_lock(&mutex);
    const bool now = start_locked();
    pthread_mutex_unlock(&mutex);
    return now;
}

void wait(int ms) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&mutex);
    int waited = 0;
    while (started && !done && waited != ETIMEDOUT)
        waited = pthread_cond_clockwait(&done_changed, &mutex, CLOCK_MONOTONIC, &until);
    pthread_mutex_unlock(&mutex);
}

} // namespace duskpine::font_reading
