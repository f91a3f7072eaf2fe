// Stands in for hl.exe: records what it was started with, for the test that started it.
// Output (UTF-8, each field followed by a NUL): working folder, own file name, edition, then
// argv[1..] as the C runtime parsed the command line. Written beside the target and renamed
// into place, so the waiting test never reads half of it.
#include "core/edition.h"
#include "platform/platform.h"

#include <string>
#include <windows.h>

namespace {
std::string utf8(const wchar_t* text) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed > 0 ? needed - 1 : 0), '\0');
    if (needed > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), needed, nullptr, nullptr);
    return out;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t target[32768];
    if (GetEnvironmentVariableW(L"DUSKPINE_PROBE_OUT", target, 32768) == 0)
        return 2;
    wchar_t folder[32768];
    if (GetCurrentDirectoryW(32768, folder) == 0)
        return 3;

    auto& environment = duskpine::platform::system_platform(nullptr).environment;
    std::string record;
    for (const std::string& field :
         {utf8(folder), environment.executable_name(),
          duskpine::edition_value(environment.variable("DUSKPINE_EDITION"),
                                  environment.executable_name())}) {
        record += field;
        record += '\0';
    }
    for (int i = 1; i < argc; ++i) {
        record += utf8(argv[i]);
        record += '\0';
    }

    const std::wstring partial = std::wstring(target) + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    DWORD wrote = 0;
    const BOOL ok =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &wrote, nullptr);
    CloseHandle(file);
    if (!ok || wrote != record.size())
        return 5;
    return MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
