// The environment, the registry and the shell on Win32.

#include "platform/windows/windows_platform.h"

#include "base/text.h"
#include "platform/windows/wide.h"

#include <cstring>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace duskpine::platform {

namespace windows {

// Implements the environment, registry and shell services on Win32 and bundles them with the
// process and file services into one Platform. Text arrives as UTF-8, is converted to UTF-16 for
// each call and converted back in results. Calls whose result size isn't known beforehand are
// repeated with a larger buffer or asked for the size first. Lookups report failure as an empty
// result, while shell actions return an Outcome with the system's message.
Outcome last_error(const std::string& subject) {
    return fail(system_message(GetLastError(), subject));
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace windows

namespace {

using duskpine::has_nul;
using windows::is_separator;
using windows::last_error;
using windows::start_process;
using windows::system_message;
using windows::to_utf8;
using windows::to_wide;

// Reads the process's environment on each call and caches nothing, so a changed variable is seen
// the next time.
class WindowsEnvironment final : public Environment {
public:
    std::optional<std::string> variable(const std::string& name) const override {
        if (name.empty() || has_nul(name))
            return std::nullopt;
        const std::wstring wide_name = to_wide(name);
        // Enough for many values in one call. A value of 200 characters returns 201, the buffer
        // grows to 201, and the next call returns 200, which is below the size and ends the loop.
        std::wstring buffer(128, L'\0');
        for (;;) {
            // A successful call needn't reset the last error, so an old ERROR_ENVVAR_NOT_FOUND
            // could otherwise make an empty variable look absent.
            SetLastError(ERROR_SUCCESS);
            const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                         static_cast<DWORD>(buffer.size()));
            if (length == 0) {
                // A set but empty variable also answers 0; only this error means absent.
                if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                    return std::nullopt;
                return std::string();
            }
            // On success the length leaves out the terminator and so is below the buffer's size.
            // Looping also covers a value that grows between two calls.
            if (length < buffer.size()) {
                buffer.resize(length);
                return to_utf8(buffer);
            }
            buffer.resize(length); // too small: `length` is the size needed, terminator included
        }
    }

    std::string home_folder() const override {
        // The variable wins over the system's known folder; an empty one counts as unset.
        if (auto profile = variable("USERPROFILE"); profile && !profile->empty())
            return *profile;
        wchar_t* path = nullptr;
        std::string home;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &path)))
            home = to_utf8(path);
        // Freed on failure too, as SHGetKnownFolderPath asks of its callers; CoTaskMemFree accepts
        // null.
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
            // A path that doesn't fit is cut and the buffer's size returned, so only a smaller
            // length proves it whole. The needed size isn't told, hence the doubling from 260 to
            // 520 and on.
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            buffer.resize(buffer.size() * 2); // truncated
        }
        // Walks back to just after the last separator: "C:\Games\x.exe" gives 9 and so "x.exe".
        // Without a separator the start reaches 0 and the whole text is kept.
        std::size_t start = buffer.size();
        while (start > 0 && !is_separator(buffer[start - 1]))
            --start;
        return to_utf8(buffer.substr(start));
    }
};

// Reads single values under HKEY_CURRENT_USER as a number or text. A missing key, a failed query
// and an unsupported type all give std::nullopt.
class WindowsRegistry final : public Registry {
public:
    std::optional<RegistryValue> read_current_user(const std::string& key,
                                                   const std::string& value) const override {
        if (has_nul(key) || has_nul(value))
            return std::nullopt;
        HKEY opened = nullptr;
        // Asks only for the right to query values, so a key the user may not write can still be
        // read.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(key).c_str(), 0, KEY_QUERY_VALUE, &opened) !=
            ERROR_SUCCESS)
            return std::nullopt;
        const std::wstring name = to_wide(value);
        DWORD type = REG_NONE;
        std::string data(64, '\0');
        LSTATUS status = ERROR_SUCCESS;
        for (;;) {
            // Goes in as the buffer's capacity in bytes and comes out as the value's size, so it
            // is set anew on each pass. A 100-byte value fails with 64, the buffer grows to 100,
            // and the second pass succeeds.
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
        // Closed before the status is examined, so every return below leaves no open key.
        RegCloseKey(opened);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        switch (type) {
        case REG_DWORD:
            // The registry doesn't hold a writer to the size its type implies, so the length is
            // checked before the copy.
            if (data.size() == sizeof(std::uint32_t)) {
                std::uint32_t number = 0;
                // Copied with memcpy because a char buffer needn't be aligned for the integer.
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
            // The size is in bytes and wchar_t has 2 here: 10 bytes holding "abcd" and its
            // terminator make 5 units, and 4 after trimming. An odd last byte is dropped by the
            // division.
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
        // S_FALSE, for a thread already initialized in this mode, is a success and needs its own
        // CoUninitialize. RPC_E_CHANGED_MODE is a failure that added no reference, so it must not
        // be balanced.
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    // A copy would uninitialize COM a second time for one initialization.
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

class WindowsShell final : public Shell {
public:
    Outcome open_uri(const std::string& uri) override {
        if (has_nul(uri) || uri.empty())
            return fail(system_message(ERROR_INVALID_PARAMETER));
        // Declared before the call so that COM stays up until the function returns.
        ComScope com;
        // Kept in a variable because lpFile only points to it and it must outlive the
        // ShellExecuteExW call.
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
        // With no buffer the call answers S_FALSE and puts the needed length in characters,
        // terminator included, into size; any other answer is treated as no browser.
        DWORD size = 0;
        if (AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L"https", nullptr, nullptr,
                              &size) != S_FALSE ||
            size == 0)
            return fail(system_message(ERROR_NO_ASSOCIATION));
        std::wstring browser(size, L'\0');
        if (FAILED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L"https", nullptr,
                                     browser.data(), &size)))
            return fail(system_message(ERROR_NO_ASSOCIATION));
        // Cuts the text at its terminator, which the reported size counts and which would
        // otherwise stay in the string as an embedded NUL that start_process refuses.
        browser.resize(wcsnlen(browser.c_str(), browser.size()));
        if (browser.empty())
            return fail(system_message(ERROR_NO_ASSOCIATION));
        // Starts the https handler's executable directly, with the URI as its one argument, so the
        // URI's own scheme doesn't choose the program.
        return start_process(to_utf8(browser), {uri}, {});
    }
};

} // namespace

bool session_bus_known() {
    return false;
}

Platform& system_platform(const char* /*argv0*/) {
    // GetModuleFileNameW names the executable better than argv[0] can.
    static WindowsEnvironment environment;
    static WindowsRegistry registry;
    static WindowsShell shell;
    // Built once, on the first call, from services declared before it; function statics are
    // destroyed in reverse order, so these outlast it.
    static Platform platform{environment, registry, shell, windows::system_processes(),
                             system_files()};
    return platform;
}

} // namespace duskpine::platform
