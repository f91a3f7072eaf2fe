#pragma once

// Memory figures of the running process, for the benchmarks (Linux, and Windows where the
// same names give the working set and the private commit).

#include <cstdio>
#include <fstream>
#ifdef _WIN32
#include <windows.h>
// windows.h first: psapi.h uses its types.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace duskpine::bench {

#ifdef _WIN32
inline PROCESS_MEMORY_COUNTERS_EX memory_counters() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    return counters;
}

inline long peak_rss_kib() {
    return static_cast<long>(memory_counters().PeakWorkingSetSize / 1024);
}

inline long current_rss_kib() {
    return static_cast<long>(memory_counters().WorkingSetSize / 1024);
}

inline long private_dirty_kib() {
    return static_cast<long>(memory_counters().PrivateUsage / 1024);
}
#else

// The largest resident set so far, in KiB. The kernel's high-water mark of this process's own
// memory: getrusage's figure also keeps that of the parent at the fork that started it.
inline long peak_rss_kib() {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    long peak = -1;
    if (file) {
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
                break;
        }
        std::fclose(file);
    }
    if (peak < 0) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        peak = usage.ru_maxrss;
    }
    return peak;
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

#endif

} // namespace duskpine::bench
