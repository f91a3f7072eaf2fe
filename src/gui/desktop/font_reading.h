#pragma once

// Reads the system's font configuration (fontconfig's own set-up: its configuration files and
// font caches, about 4 ms) on a thread of its own, so that Qt finds it ready at the first text
// it measures. Plain C++ with no Qt: the Linux program starts it before Qt's libraries are even
// loaded. fontconfig is loaded here, not linked, so that a program using this alone still
// starts with nothing but the C library.

namespace duskpine::font_reading {

// Starts the reading on a processor other than the caller's. False, and nothing started, when
// the program has one processor (a reading beside the UI thread would only take its turns),
// when fontconfig can't be loaded, or when a reading has already been started in this process.
bool start();

// Waits until the reading started here is done, for at most `ms` milliseconds. Returns at once
// when none was started.
void wait(int ms);

} // namespace duskpine::font_reading
