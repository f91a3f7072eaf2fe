#pragma once

// What the Linux starter hands the launcher's program module: plain C, since it crosses from the
// one to the other.

extern "C" {

struct DuskpineStart {
    // Waits, at most `ms` milliseconds, for the font configuration the starter is reading; null
    // when it reads none.
    void (*wait_for_fonts)(int ms);
    // The folder the module was loaded from, where the launcher's other modules sit too.
    const char* folder;
};

// The module's entry point, exported as "duskpine_program": main's arguments, unchanged.
using DuskpineProgram = int (*)(int argc, char* argv[], const DuskpineStart* start);
}
