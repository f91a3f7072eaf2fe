// Files on Win32: tests of paths, folders, and reading and atomically replacing small files.

#include "base/text.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"

#include <algorithm>
#include <atomic>

namespace duskpine::platform {

namespace {

using duskpine::has_nul;
using windows::Handle;
using windows::is_separator;
using windows::last_error;
using windows::system_message;
using windows::to_utf8;
using windows::to_wide;

// Answers questions about paths, creates folders, and reads, replaces and locks files through
// Win32 calls on UTF-16 paths. Empty paths and paths with an embedded NUL are refused before any
// call. Replacing writes a complete temporary file beside the target and then moves it over the
// target, while locking first creates the lock file's folder through the same recursive helper as
// create_folders. Apart from the counter behind temporary names, the methods share no state.
class WindowsFiles final : public Files {
public:
    bool is_regular_file(const std::string& path) const override {
        if (path.empty() || has_nul(path))
            return false;
        const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so it is ruled out by name before the bits
        // are tested.
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    }

    Outcome create_folders(const std::string& path) override {
        if (path.empty() || has_nul(path))
            return fail(system_message(ERROR_INVALID_NAME));
        std::wstring folder = to_wide(path);
        // Trailing separators would leave an empty last component for create to split off.
        // "C:\a\\" becomes "C:\a"; a lone "\" stays, as the size must exceed 1.
        while (folder.size() > 1 && is_separator(folder.back()))
            folder.pop_back();
        return create(folder, path);
    }

    using Files::read;
    FileRead read(const std::string& path, std::size_t max_bytes) const override {
        if (path.empty() || has_nul(path))
            return ReadError::failed;
        // Full sharing lets other processes write, rename or delete the file while it is open
        // here.
        Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            // Saved first, as GetFileAttributesW below may overwrite the thread's last error.
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return ReadError::missing;
            // A folder can't be opened as a file at all: it is there, but no file.
            const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return ReadError::not_a_file;
            return ReadError::failed;
        }
        // A pipe or a device opened by name would block or never end.
        if (GetFileType(file.get()) != FILE_TYPE_DISK)
            return ReadError::not_a_file;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0)
            return ReadError::failed;
        // The sign was checked above, so the cast can't turn a negative size into a huge one. A
        // file of exactly max_bytes is accepted.
        if (static_cast<unsigned long long>(size.QuadPart) > max_bytes)
            return ReadError::too_large;
        std::string content;
        // Only a hint from the size seen now; the loop below reads to the real end, so a file that
        // shrinks or grows still gives what was read.
        content.reserve(static_cast<std::size_t>(size.QuadPart));
        char chunk[64 * 1024];
        for (;;) {
            // ReadFile succeeding with 0 bytes marks the end of the file.
            DWORD got = 0;
            if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr))
                return ReadError::failed;
            if (got == 0)
                return content;
            // A file that grows while it is read is bounded all the same.
            if (got > max_bytes - content.size())
                return ReadError::too_large;
            // Appending only after the check keeps content.size() at or below max_bytes, so the
            // subtraction can't wrap. With a limit of 100000, a first chunk of 65536 leaves 34464
            // for the next.
            content.append(chunk, got);
        }
    }

    Result<std::uint64_t> size(const std::string& path) const override {
        if (path.empty() || has_nul(path))
            return fail(system_message(ERROR_INVALID_NAME));
        // Asks for the attributes and size in one query by path, without opening the file for
        // reading.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data))
            return fail(system_message(GetLastError()));
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            return fail("not a regular file");
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
        // low 5 give 4294967301.
        return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }

    Outcome replace(const std::string& path, const std::string& bytes) override {
        if (path.empty() || has_nul(path))
            return fail(system_message(ERROR_INVALID_NAME));
        // The process id separates processes and the atomic counter separates calls within one, so
        // concurrent replacements don't share a temporary file. For "s.json", process 4242's first
        // call uses "s.json.4242-1.tmp".
        static std::atomic<unsigned> counter{0};
        const std::wstring target = to_wide(path);
        const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(++counter) + L".tmp";
        // write_new deletes its own leftovers on failure, and the target hasn't been touched yet.
        const Outcome written = write_new(temporary, bytes);
        if (!written)
            return written;
        // The temporary stands in the target's folder, so the move is a rename within one volume,
        // and the target's old content stays until then. Write-through makes the call wait until
        // the move has reached the disk.
        if (!MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // The message must be taken before DeleteFileW, which can change the last error.
            const Outcome failed = last_error(path);
            DeleteFileW(temporary.c_str());
            return failed;
        }
        return Outcome::success();
    }

    // LockFileEx on the lock file's first byte.
    std::unique_ptr<FileLock> lock(const std::string& path, int wait_ms) override {
        if (path.empty() || has_nul(path))
            return nullptr;
        if (const std::string folder = parent_folder(path);
            !folder.empty() && !create_folders(folder))
            return nullptr;
        // OPEN_ALWAYS creates the lock file on first use. The raw handle belongs to this function
        // until Hold takes it over, so each failing return below closes it.
        HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return nullptr;
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            return nullptr;
        }
        // Polled rather than blocking, so that a holder that never lets go costs a bounded wait.
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_ms);
        for (;;) {
            // A zeroed OVERLAPPED means offset 0, and the length passed is 1 byte. Windows allows
            // a lock beyond the end of a file, so an empty lock file works.
            OVERLAPPED at{};
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
                return std::make_unique<Hold>(file);
            // Only a lock held elsewhere is worth another try; other errors end the wait at once.
            // The deadline is tested after an attempt, so a wait_ms of 0 still tries once.
            if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= deadline) {
                CloseHandle(file);
                return nullptr;
            }
            Sleep(2);
        }
    }

private:
    // Owns the handle, and with it the lock, for as long as the caller keeps the returned pointer.
    class Hold final : public FileLock {
    public:
        explicit Hold(HANDLE file) : file_(file) {}
        ~Hold() override { CloseHandle(file_); } // closing lets the lock go

    private:
        HANDLE file_;
    };

    static bool is_folder(const std::wstring& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Creates `folder` after its missing parents; a drive or share root is never created.
    static Outcome create(const std::wstring& folder, const std::string& shown) {
        // Checked first, so an existing folder, a drive root included, succeeds without an attempt
        // to create it.
        if (is_folder(folder))
            return Outcome::success();
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return Outcome::success();
        DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            // Cuts off the last component, then the separators before it: "C:\a\b\c" gives
            // "C:\a\b". The second loop stops at 1 to keep a leading separator.
            std::size_t cut = folder.size();
            while (cut > 0 && !is_separator(folder[cut - 1]))
                --cut;
            while (cut > 1 && is_separator(folder[cut - 1]))
                --cut;
            // The parent must be non-empty and shorter than the folder, which makes the recursion
            // end. If only "C:\a" exists, the call for "C:\a\b\c" creates "C:\a\b" first and then
            // tries its own folder again.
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
        // CREATE_NEW fails if the name is taken, so no existing file is overwritten. Share mode 0
        // keeps others from opening the file until it is closed.
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid())
            return last_error(to_utf8(temporary));
        Outcome outcome = Outcome::success();
        std::size_t done = 0;
        while (outcome && done < bytes.size()) {
            // At most 1 MiB per call, which also keeps the count within a DWORD: 2500000 bytes go
            // out as 1048576, 1048576 and 402848.
            const auto want =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
            DWORD wrote = 0;
            if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr) || wrote == 0)
                outcome = last_error(to_utf8(temporary));
            // Advances by what was really written, so a short write continues from the right byte.
            done += wrote;
        }
        // Flushed before the caller's move, so that the new name doesn't come to stand for data
        // still in the cache.
        if (outcome && !FlushFileBuffers(file.get()))
            outcome = last_error(to_utf8(temporary));
        // close() comes first in the condition so that it runs even after a failed write: the file
        // was opened without delete sharing and couldn't be deleted below while open. An earlier
        // error is kept over a failed close.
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

} // namespace duskpine::platform
