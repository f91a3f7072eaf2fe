#pragma once

#include <cstdio>

namespace duskpine::test {

// Under Wine a process can end before the program's own code runs (Wine's start-up failing,
// silently with its messages off), and after its Windows exit the Unix process may still be
// killed (the server ends one that is slow to go once its last thread ended), which loses the
// status. So the test mains say when they begin and how they end, and
// scripts/wine-test-program.py reads both. Windows only, where nothing else reads the output.

// The first thing main does.
inline void report_start() {
#ifdef _WIN32
    std::printf("test program started\n");
    std::fflush(stdout);
#endif
}

// Says how the program is ending, after every test and the application's own teardown.
inline int reported_exit(int status) {
#ifdef _WIN32
    std::printf("test program exit status: %d\n", status);
    std::fflush(stdout);
#endif
    return status;
}

} // namespace duskpine::test
