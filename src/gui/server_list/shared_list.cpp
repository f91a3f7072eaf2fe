#include "gui/server_list/fetch.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <utility>

namespace duskpine::server_list {

// Under a sanitizer the allocator is the sanitizer's, and glibc's own settings are not its.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DUSKPINE_FOREIGN_ALLOCATOR
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define DUSKPINE_FOREIGN_ALLOCATOR
#endif
#endif

// glibc raises its trim and mmap thresholds each time a large block is freed (a 12 MB body takes
// them to 25 MB), so freed room is kept rather than given back. Fixed thresholds let every free
// give back the top of its heap, and blocks above 128 KiB come from and go back to the system
// whole. A malloc_trim(0) after each free would walk every arena, the UI thread's included,
// holding each one's lock while it gives pages back: a UI-thread malloc waited 2.5-6.6 ms behind
// it, and the window's peak at 100,000 records is higher that way (1.11x a parse-only process,
// against 1.03x).
void keep_freed_lists_small() {
#if defined(__GLIBC__) && !defined(DUSKPINE_FOREIGN_ALLOCATOR)
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

namespace {

// Runs `free` on a worker when called on the UI thread, here otherwise.
template <typename Free> void off_the_ui_thread(Free free) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QThreadPool::globalInstance()->start(std::move(free));
    else
        free();
}

} // namespace

SharedDocument share(ServerListDocument document) {
    auto let_go = [](const ServerListDocument* done) {
        off_the_ui_thread([done] { delete done; });
    };
    return SharedDocument(new ServerListDocument(std::move(document)), let_go);
}

PreparedView prepare_view(const ServerListDocument& document) {
    auto let_go = [](ServerView::Prepared* done) { off_the_ui_thread([done] { delete done; }); };
    return PreparedView(new ServerView::Prepared(ServerView::prepare(document.top)), let_go);
}

PreparedView prepare_view(const ServerListDocument& document,
                          const ServerView::Snapshot& snapshot) {
    auto let_go = [](ServerView::Prepared* done) { off_the_ui_thread([done] { delete done; }); };
    return PreparedView(new ServerView::Prepared(ServerView::prepare(document.top, snapshot)),
                        let_go);
}

} // namespace duskpine::server_list
