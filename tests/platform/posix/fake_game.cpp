// Stands in for hl.exe: records its working folder, whether it leads its own session, and its
// arguments, NUL-separated, in the file that DUSKPINE_FAKE_GAME_OUT names. When
// DUSKPINE_FAKE_GAME_WAIT_FOR names a file, it first waits until that file exists.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = std::getenv("DUSKPINE_FAKE_GAME_OUT");
    if (!out)
        return 2;
    if (const char* wait_for = std::getenv("DUSKPINE_FAKE_GAME_WAIT_FOR")) {
        for (int i = 0; i < 3000 && access(wait_for, F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    char cwd[4096];
    std::string record = getcwd(cwd, sizeof cwd) ? cwd : "?";
    record += '\0';
    record += getsid(0) == getpid() ? "session-leader" : "same-session";
    record += '\0';
    for (int i = 1; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    // Written whole, then renamed, so a reader never sees half of it.
    const std::string partial = std::string(out) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 3;
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return std::rename(partial.c_str(), out) == 0 ? 0 : 4;
}
