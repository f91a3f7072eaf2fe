#pragma once

// UTF-8 at the platform interface, UTF-16 at the Win32 calls: the conversions, and the system's
// own description of an error code.

#include <string>

namespace duskpine::platform::windows {

// Invalid UTF-8 or UTF-16 becomes U+FFFD rather than failing: callers check for embedded NULs,
// the one thing that would silently change which file a call reaches.
std::wstring to_wide(const std::string& utf8);
std::string to_utf8(const std::wstring& utf16);

// FormatMessageW's text for `code` in the user's language, without the trailing line break.
// An insert "%1" (as in "%1 is not a valid Win32 application.") is filled with `subject`.
std::string system_message(unsigned long code, const std::string& subject = {});

} // namespace duskpine::platform::windows
