#include "gui/desktop/font_warm_up.h"

#ifdef DUSKPINE_HAVE_FONTCONFIG
#include "gui/desktop/font_reading.h"
#endif

namespace duskpine {

namespace {

// How to wait for the warm-up that is running, for the UI thread's code that measures the first
// text. Only the UI thread reads or writes it.
FontWarmUp::Wait& running() {
    static FontWarmUp::Wait wait = nullptr;
    return wait;
}

} // namespace

FontWarmUp::FontWarmUp(Wait begun) {
    if (running())
        return;
#ifdef DUSKPINE_HAVE_FONTCONFIG
    if (!begun && font_reading::start())
        begun = font_reading::wait;
#endif
    wait_ = begun;
    running() = wait_;
}

FontWarmUp::~FontWarmUp() {
    if (!wait_)
        return;
    wait_(WAIT_MS);
    if (running() == wait_)
        running() = nullptr;
}

void FontWarmUp::wait_for_reading() {
    if (running())
        running()(WAIT_MS);
}

} // namespace duskpine
