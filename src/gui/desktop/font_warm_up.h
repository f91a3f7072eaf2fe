#pragma once

// Reads the system's font configuration on a thread of its own while the program starts. On
// Linux Qt reads it through fontconfig at the first text it measures, and that reading (the
// configuration files and the font caches, about 4 ms) is the largest single part of the first
// frame, though nothing before that text needs it. Where Qt reads the system's fonts another way
// (Windows), or where the program has a single processor, there is nothing to gain and this
// does nothing. The Linux program's starter begins the reading before Qt is loaded and hands
// over how to wait for it.

namespace duskpine {

class FontWarmUp {
public:
    // How to wait, at most a number of milliseconds, for a reading begun elsewhere.
    using Wait = void (*)(int ms);

    // Starts the reading, on a processor other than the caller's, unless `begun` says how to
    // wait for one already under way. One at a time.
    explicit FontWarmUp(Wait begun = nullptr);
    // Waits as wait_for_reading() does, so that the program doesn't end in the middle of it.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Called on the UI thread right before the first text is measured: waits until the reading
    // is done, for at most WAIT_MS. A reading that takes longer is held up by a busy machine;
    // Qt then reads the configuration itself, and fontconfig keeps whichever copy is ready
    // first. Returns at once when no warm-up is running.
    static void wait_for_reading();

    static constexpr int WAIT_MS = 5;

private:
    Wait wait_ = nullptr;
};

} // namespace duskpine
