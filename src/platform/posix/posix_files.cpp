// Files: tests of paths, folders, and reading and atomically replacing small files.

#include "base/text.h"
#include "platform/posix/posix_platform.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace duskpine::platform::posix {

namespace {

// A path with a NUL would be cut short by the system call and name another file.
bool usable(const std::string& path) {
    return !path.empty() && !has_nul(path);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // The close's own answer: on some file systems a failed write shows only here.
    int close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool PosixFiles::is_regular_file(const std::string& path) const {
    struct stat info {};
    return usable(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Outcome PosixFiles::create_folders(const std::string& path) {
    if (!usable(path))
        return fail(describe_error(EINVAL));
    // Each prefix that ends before a separator, then the whole path, as `mkdir -p` does.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0777) != 0) {
            const int error = errno;
            struct stat info {};
            if (error != EEXIST || ::stat(prefix.c_str(), &info) != 0)
                return fail(describe_error(error));
            if (!S_ISDIR(info.st_mode))
                return fail(describe_error(ENOTDIR));
        }
        if (end == std::string::npos)
            return Outcome::success();
    }
}

namespace {

ReadError read_error(int error) {
    return error == ENOENT || error == ENOTDIR ? ReadError::missing : ReadError::failed;
}

} // namespace

FileRead PosixFiles::read(const std::string& path, std::size_t max_bytes) const {
    if (!usable(path))
        return ReadError::failed;
    // Non-blocking open, so a FIFO standing in the file's place can't hang the window.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return read_error(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return ReadError::failed;
    if (!S_ISREG(info.st_mode))
        return ReadError::not_a_file;
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes)
        return ReadError::too_large;
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadError::failed;
        }
        if (got == 0)
            return content;
        // A file that grows while it is read is bounded all the same.
        if (static_cast<std::size_t>(got) > max_bytes - content.size())
            return ReadError::too_large;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

Result<std::uint64_t> PosixFiles::size(const std::string& path) const {
    if (!usable(path))
        return fail(describe_error(EINVAL));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(describe_error(errno));
    if (!S_ISREG(info.st_mode) || info.st_size < 0)
        return fail("not a regular file");
    return static_cast<std::uint64_t>(info.st_size);
}

Outcome PosixFiles::replace(const std::string& path, const std::string& bytes) {
    if (!usable(path))
        return fail(describe_error(EINVAL));
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    std::string temporary =
        (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    Descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0)
        return fail(describe_error(errno));
    ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);

    int error = 0;
    if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        error = errno;
    if (fd.close() != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return fail(describe_error(error));
    }
    // The rename itself reaches the disk with the folder's entry.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return Outcome::success();
}

namespace {

class FlockHold final : public FileLock {
public:
    explicit FlockHold(int fd) : fd_(fd) {}
    ~FlockHold() override { ::close(fd_); } // closing lets the lock go

private:
    int fd_;
};

} // namespace

std::unique_ptr<FileLock> PosixFiles::lock(const std::string& path, int wait_ms) {
    if (const std::string folder = parent_folder(path); !folder.empty() && !create_folders(folder))
        return nullptr;
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Polled rather than blocking, so that a holder that never lets go costs a bounded wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::make_unique<FlockHold>(fd);
}

} // namespace duskpine::platform::posix
