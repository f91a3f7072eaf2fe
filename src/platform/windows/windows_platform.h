#pragma once

// The Win32 services, one file each as on POSIX: the environment, the registry and the shell
// (windows_platform.cpp), files (windows_files.cpp) and starting programs (windows_spawn.cpp).
// Every call is the W form, with UTF-16 converted from and to the UTF-8 of the platform
// interface at the call (wide.h).

#include "platform/platform.h"

#include <string>
#include <vector>
#include <windows.h>

namespace duskpine::platform::windows {

// The system's description of GetLastError(), about `subject`.
Outcome last_error(const std::string& subject = {});
bool is_separator(wchar_t c);

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid())
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes now, so that a failed close (a write the system could not finish) is seen.
    bool close() {
        const bool ok = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

// Starts `program` without a shell and without waiting; the process outlives the launcher.
Outcome start_process(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& working_folder);

Processes& system_processes();

} // namespace duskpine::platform::windows
