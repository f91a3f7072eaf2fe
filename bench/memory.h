#pragma once

// Memory figures of the running process, for the benchmarks (Linux).

#include <cstdio>
#include <fstream>
#include <sys/resource.h>

namespace duskpine::bench {

// The largest resident set so far, in KiB.
inline long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The resident set now, in KiB.
inline long current_rss_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// Memory that is this process's alone (heap, stacks, written pages), as opposed to the shared
// libraries' code that RSS also counts, in KiB.
inline long private_dirty_kib() {
    std::FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file)
        return -1;
    char line[256];
    long total = -1;
    while (std::fgets(line, sizeof line, file)) {
        long value = 0;
        if (std::sscanf(line, "Private_Dirty: %ld kB", &value) == 1)
            total = value;
    }
    std::fclose(file);
    return total;
}

} // namespace duskpine::bench
