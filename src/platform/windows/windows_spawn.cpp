// Starting programs on Win32: CreateProcessW with a command line the program's C runtime splits
// back into the same arguments.

#include "base/text.h"
#include "platform/command_line.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"

namespace duskpine::platform::windows {

namespace {

using duskpine::has_nul;

class WindowsProcesses final : public Processes {
public:
    Outcome start(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_folder) override {
        return start_process(program, arguments, working_folder);
    }
};

} // namespace

Outcome start_process(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& working_folder) {
    bool nul = has_nul(program) || has_nul(working_folder);
    for (const auto& argument : arguments)
        nul = nul || has_nul(argument);
    if (nul || program.empty())
        return fail(system_message(ERROR_INVALID_PARAMETER));

    const std::wstring application = to_wide(program);
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring line = to_wide(command_line(program, arguments));
    const std::wstring folder = to_wide(working_folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return last_error(program);
    // Not waited for: the handles go, the process lives on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return Outcome::success();
}

Processes& system_processes() {
    static WindowsProcesses processes;
    return processes;
}

} // namespace duskpine::platform::windows
