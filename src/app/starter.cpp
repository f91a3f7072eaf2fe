// The Linux program. Mapping and relocating Qt's libraries takes about 6 ms before any of the
// launcher's code can run, and Qt's first text then waits for fontconfig's set-up (about 4 ms).
// This small program, which loads nothing but the C library, starts that reading first and
// only then loads the launcher itself, a module beside it (in the build) or in its own folder
// of libraries (installed), so the two overlap.

#include "app/program_start.h"
#include "gui/desktop/font_reading.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// How long the program's end waits for a reading still under way, as the program itself does.
constexpr int LAST_WAIT_MS = 5;

// The folder this program is in, into `folder`; false when the system doesn't say. Plain C: the
// starter loads no C++ runtime of its own.
bool own_folder(char (&folder)[PATH_MAX]) {
    const ssize_t length = readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (length <= 0)
        return false;
    folder[length] = '\0';
    char* last = std::strrchr(folder, '/');
    if (!last)
        return false;
    *last = '\0';
    return true;
}

// Loads the module from the first of its two places that has it, whose folder it leaves in
// `folder`; never from the working folder or a path from the environment.
DuskpineProgram load_program(const char* name, char (&folder)[PATH_MAX]) {
    char here[PATH_MAX];
    if (!own_folder(here)) {
        std::fprintf(stderr, "%s: can't tell which folder the program is in\n", name);
        return nullptr;
    }
    const char* const places[] = {"", "/../lib/duskpine-launcher"};
    for (const char* below : places) {
        char path[PATH_MAX];
        const int length =
            std::snprintf(path, sizeof path, "%s%s/%s", here, below, DUSKPINE_PROGRAM_MODULE);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof path || access(path, F_OK) != 0)
            continue;
        // Lazily: most of what the module calls in Qt is never needed before its first frame.
        // Local: the module's copies of the project's code stay its own.
        void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "%s: can't load %s: %s\n", name, path, dlerror());
            return nullptr;
        }
        const auto entry = reinterpret_cast<DuskpineProgram>(dlsym(module, "duskpine_program"));
        if (!entry)
            std::fprintf(stderr, "%s: %s is not the launcher's program\n", name, path);
        std::snprintf(folder, sizeof folder, "%s%s", here, below);
        return entry;
    }
    std::fprintf(stderr,
                 "%s: the program module %s is in neither %s nor %s/../lib/duskpine-launcher\n",
                 name, DUSKPINE_PROGRAM_MODULE, here, here);
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool reading = duskpine::font_reading::start();
    char folder[PATH_MAX];
    const DuskpineProgram program = load_program(argc > 0 ? argv[0] : "duskpine-launcher", folder);
    if (!program)
        return 1;
    const DuskpineStart start{reading ? duskpine::font_reading::wait : nullptr, folder};
    const int status = program(argc, argv, &start);
    // The program doesn't end in the middle of the reading.
    duskpine::font_reading::wait(LAST_WAIT_MS);
    return status;
}
