// The launcher's operating-system services on Win32: every call is the W form, with UTF-16
// converted from and to the UTF-8 of the platform interface at the call.
#include "base/text.h"
#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/windows/wide.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

namespace duskpine::platform {
namespace {

using duskpine::has_nul;
using windows::system_message;
using windows::to_utf8;
using windows::to_wide;

Outcome last_error(const std::string& subject = {}) {
    return fail(system_message(GetLastError(), subject));
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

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

class WindowsEnvironment final : public Environment {
public:
    std::optional<std::string> variable(const std::string& name) const override {
        if (name.empty() || has_nul(name))
            return std::nullopt;
        const std::wstring wide_name = to_wide(name);
        std::wstring buffer(128, L'\0');
        for (;;) {
            SetLastError(ERROR_SUCCESS);
            const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                         static_cast<DWORD>(buffer.size()));
            if (length == 0) {
                // A set but empty variable also answers 0; only this error means absent.
                if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                    return std::nullopt;
                return std::string();
            }
            if (length < buffer.size()) {
                buffer.resize(length);
                return to_utf8(buffer);
            }
            buffer.resize(length); // too small: `length` is the size needed, terminator included
        }
    }

    std::string home_folder() const override {
        if (auto profile = variable("USERPROFILE"); profile && !profile->empty())
            return *profile;
        wchar_t* path = nullptr;
        std::string home;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &path)))
            home = to_utf8(path);
        CoTaskMemFree(path);
        return home;
    }

    std::string executable_name() const override {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length =
                GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0)
                return {};
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            buffer.resize(buffer.size() * 2); // truncated
        }
        std::size_t start = buffer.size();
        while (start > 0 && !is_separator(buffer[start - 1]))
            --start;
        return to_utf8(buffer.substr(start));
    }
};

class WindowsRegistry final : public Registry {
public:
    std::optional<RegistryValue> read_current_user(const std::string& key,
                                                   const std::string& value) const override {
        if (has_nul(key) || has_nul(value))
            return std::nullopt;
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(key).c_str(), 0, KEY_QUERY_VALUE, &opened) !=
            ERROR_SUCCESS)
            return std::nullopt;
        const std::wstring name = to_wide(value);
        DWORD type = REG_NONE;
        std::string data(64, '\0');
        LSTATUS status = ERROR_SUCCESS;
        for (;;) {
            auto size = static_cast<DWORD>(data.size());
            status = RegQueryValueExW(opened, name.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size);
            if (status == ERROR_MORE_DATA) {
                data.resize(size);
                continue;
            }
            data.resize(size);
            break;
        }
        RegCloseKey(opened);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        switch (type) {
        case REG_DWORD:
            if (data.size() == sizeof(std::uint32_t)) {
                std::uint32_t number = 0;
                std::memcpy(&number, data.data(), sizeof number);
                return RegistryValue{std::uint64_t{number}};
            }
            return std::nullopt;
        case REG_QWORD:
            if (data.size() == sizeof(std::uint64_t)) {
                std::uint64_t number = 0;
                std::memcpy(&number, data.data(), sizeof number);
                return RegistryValue{number};
            }
            return std::nullopt;
        case REG_SZ: {
            std::wstring text(data.size() / sizeof(wchar_t), L'\0');
            std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
            // The stored terminator (a writer may have stored none, or more than one).
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            return RegistryValue{to_utf8(text)};
        }
        default:
            return std::nullopt;
        }
    }
};

// COM for the shell's handlers, on the calling thread; balanced, and harmless when the thread
// already has it (Qt's UI thread does).
class ComScope {
public:
    ComScope()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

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

class WindowsShell final : public Shell {
public:
    Outcome open_uri(const std::string& uri) override {
        if (has_nul(uri) || uri.empty())
            return fail(system_message(ERROR_INVALID_PARAMETER));
        ComScope com;
        const std::wstring file = to_wide(uri);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // No "choose an app" prompt: a scheme without a handler is a reported failure (1155).
        info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        info.lpFile = file.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&info))
            return last_error(uri);
        return Outcome::success();
    }

    Outcome open_in_browser(const std::string& uri) override {
        if (has_nul(uri) || uri.empty())
            return fail(system_message(ERROR_INVALID_PARAMETER));
        DWORD size = 0;
        if (AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L"https", nullptr, nullptr,
                              &size) != S_FALSE ||
            size == 0)
            return fail(system_message(ERROR_NO_ASSOCIATION));
        std::wstring browser(size, L'\0');
        if (FAILED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L"https", nullptr,
                                     browser.data(), &size)))
            return fail(system_message(ERROR_NO_ASSOCIATION));
        browser.resize(wcsnlen(browser.c_str(), browser.size()));
        if (browser.empty())
            return fail(system_message(ERROR_NO_ASSOCIATION));
        return start_process(to_utf8(browser), {uri}, {});
    }
};

class WindowsProcesses final : public Processes {
public:
    Outcome start(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_folder) override {
        return start_process(program, arguments, working_folder);
    }
};

class WindowsFiles final : public Files {
public:
    bool is_regular_file(const std::string& path) const override {
        if (path.empty() || has_nul(path))
            return false;
        const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    }

    Outcome create_folders(const std::string& path) override {
        if (path.empty() || has_nul(path))
            return fail(system_message(ERROR_INVALID_NAME));
        std::wstring folder = to_wide(path);
        while (folder.size() > 1 && is_separator(folder.back()))
            folder.pop_back();
        return create(folder, path);
    }

    using Files::read;
    FileRead read(const std::string& path, std::size_t max_bytes) const override {
        if (path.empty() || has_nul(path))
            return ReadError::failed;
        Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? ReadError::missing
                       : ReadError::failed;
        }
        // A pipe or a device opened by name would block or never end.
        if (GetFileType(file.get()) != FILE_TYPE_DISK)
            return ReadError::not_a_file;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0)
            return ReadError::failed;
        if (static_cast<unsigned long long>(size.QuadPart) > max_bytes)
            return ReadError::too_large;
        std::string content;
        content.reserve(static_cast<std::size_t>(size.QuadPart));
        char chunk[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr))
                return ReadError::failed;
            if (got == 0)
                return content;
            // A file that grows while it is read is bounded all the same.
            if (got > max_bytes - content.size())
                return ReadError::too_large;
            content.append(chunk, got);
        }
    }

    Result<std::uint64_t> size(const std::string& path) const override {
        if (path.empty() || has_nul(path))
            return fail(system_message(ERROR_INVALID_NAME));
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data))
            return fail(system_message(GetLastError()));
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            return fail("not a regular file");
        return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }

    Outcome replace(const std::string& path, const std::string& bytes) override {
        if (path.empty() || has_nul(path))
            return fail(system_message(ERROR_INVALID_NAME));
        static std::atomic<unsigned> counter{0};
        const std::wstring target = to_wide(path);
        const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(++counter) + L".tmp";
        const Outcome written = write_new(temporary, bytes);
        if (!written)
            return written;
        if (!MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const Outcome failed = last_error(path);
            DeleteFileW(temporary.c_str());
            return failed;
        }
        return Outcome::success();
    }

private:
    static bool is_folder(const std::wstring& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Creates `folder` after its missing parents; a drive or share root is never created.
    static Outcome create(const std::wstring& folder, const std::string& shown) {
        if (is_folder(folder))
            return Outcome::success();
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return Outcome::success();
        DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            std::size_t cut = folder.size();
            while (cut > 0 && !is_separator(folder[cut - 1]))
                --cut;
            while (cut > 1 && is_separator(folder[cut - 1]))
                --cut;
            if (cut > 0 && cut < folder.size()) {
                const Outcome parent = create(folder.substr(0, cut), shown);
                if (!parent)
                    return parent;
                if (CreateDirectoryW(folder.c_str(), nullptr))
                    return Outcome::success();
                error = GetLastError();
            }
        }
        // Another process may have made it meanwhile; a file standing there stays an error.
        if (error == ERROR_ALREADY_EXISTS && is_folder(folder))
            return Outcome::success();
        return fail(system_message(error, shown));
    }

    static Outcome write_new(const std::wstring& temporary, const std::string& bytes) {
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid())
            return last_error(to_utf8(temporary));
        Outcome outcome = Outcome::success();
        std::size_t done = 0;
        while (outcome && done < bytes.size()) {
            const auto want =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
            DWORD wrote = 0;
            if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr) || wrote == 0)
                outcome = last_error(to_utf8(temporary));
            done += wrote;
        }
        if (outcome && !FlushFileBuffers(file.get()))
            outcome = last_error(to_utf8(temporary));
        if (!file.close() && outcome)
            outcome = last_error(to_utf8(temporary));
        if (!outcome)
            DeleteFileW(temporary.c_str());
        return outcome;
    }
};

} // namespace

Files& system_files() {
    static WindowsFiles files;
    return files;
}

Platform& system_platform(const char* /*argv0*/) {
    // GetModuleFileNameW names the executable better than argv[0] can.
    static WindowsEnvironment environment;
    static WindowsRegistry registry;
    static WindowsShell shell;
    static WindowsProcesses processes;
    static Platform platform{environment, registry, shell, processes, system_files()};
    return platform;
}

} // namespace duskpine::platform
