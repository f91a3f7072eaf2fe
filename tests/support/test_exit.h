#pragma once

#include <cstdio>

namespace duskpine::test {

// Says how the program is ending, after every test and the application's own teardown. Under
// Wine the Unix process may still be killed after its Windows exit (the server ends one that is
// slow to go once its last thread ended), which loses the status: scripts/wine-test-program.py
// reads it here instead. Windows only, where nothing else reads the listing's output.
inline int reported_exit(int status) {
#ifdef _WIN32
    std::printf("test program exit status: %d\n", status);
    std::fflush(stdout);
#endif
    return status;
}

} // namespace duskpine::test
