/*
 * Converts strings between UTF-8 and UTF-16 and turns Win32 error codes into readable UTF-8 text.
 * Both conversions call the system twice, once to measure and once to fill a string of exactly
 * that size. The error text goes through to_utf8, and an empty result is replaced by a fixed
 * phrase with the number.
 */
#include "platform/windows/wide.h"

#include <windows.h>

namespace duskpine::platform::windows {

std::wstring to_wide(const std::string& utf8) {
    // A length of 0 is an error to MultiByteToWideChar, so empty input is answered before the
    // call.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), needed);
    return out;
}

std::string to_utf8(const std::wstring& utf16) {
    if (utf16.empty())
        return {};
    const int size = static_cast<int>(utf16.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), needed, nullptr, nullptr);
    return out;
}

std::string system_message(unsigned long code, const std::string& subject) {
    wchar_t* buffer = nullptr;
    // Language 0: the thread's and then the user's language, as the system itself would speak.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer)
        text.assign(buffer, length);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    std::string message = to_utf8(text);
    if (message.empty())
        return "Erro do sistema " + std::to_string(code);
    if (!subject.empty()) {
        // The search resumes after the inserted subject, so a subject that itself contains "%1"
        // can't make this loop forever. An empty subject leaves the marker as it is.
        for (auto at = message.find("%1"); at != std::string::npos;
             at = message.find("%1", at + subject.size()))
            message.replace(at, 2, subject);
    }
    return message;
}

} // namespace duskpine::platform::windows
