// A program module for the starter's tests: says what the starter handed it (the arguments, the
// reading, the module's folder), then waits for the font reading as the launcher does and ends
// with the status its first argument names.

#include "app/program_start.h"

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int duskpine_program(int argc, char* argv[],
                                                                       const DuskpineStart* start) {
    std::printf("arguments %d\n", argc);
    for (int i = 1; i < argc; ++i)
        std::printf("argument %s\n", argv[i]);
    std::printf("fonts %s\n", start->wait_for_fonts ? "reading" : "none");
    std::printf("folder %s\n", start->folder);
    if (start->wait_for_fonts)
        start->wait_for_fonts(60000);
    std::fflush(stdout);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
