#include "gui/desktop/single_instance.h"

#include "gui/infrastructure/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <utility>

#ifdef _WIN32
#include <QLocalServer>
#include <QLocalSocket>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
// Plain Unix sockets rather than QLocalServer: the claim comes before the first frame, and Qt
// Network is a library more to load before it.
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace duskpine {

namespace {

const QByteArray REQUEST = QByteArrayLiteral("front\n");
const QByteArray ANSWER = QByteArrayLiteral("ok\n");
// An idle launcher answers at once, but one busy starting up (a cold disk, a slow machine) may
// take seconds, and on Windows a request whose sender has already hung up is lost with the pipe:
// so the later start, which shows nothing, waits long. These only bound a stuck launcher.
constexpr int CONNECT_WAIT_MS = 15000;
constexpr int ANSWER_WAIT_MS = 15000;
// A peer that says nothing useful is dropped after this long: as long as a later start waits,
// since a launcher catching up after a busy spell may read a waiting request seconds late.
constexpr int PEER_LIMIT_MS = ANSWER_WAIT_MS;

#ifndef _WIN32
// A knock that is refused for want of descriptors or memory stays queued; the listener looks
// again after this long rather than spin on it.
constexpr int ACCEPT_RETRY_MS = 1000;
// A full queue on the listener has nothing to wait on: a later start looks again this often.
constexpr int CONNECT_RETRY_MS = 10;

#ifdef MSG_NOSIGNAL
// A peer that hung up fails the send with EPIPE instead of killing the process with SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

// Where QLocalServer put a name that isn't a path, so that the endpoint stays where it was.
QString socket_path(const QString& name) {
    return QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
}

// The address of the socket file `path`; false when it doesn't fit (or holds a NUL, which
// would cut it short and name another file).
bool socket_address(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof address.sun_path) ||
        path.contains('\0'))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

bool would_block(int error) {
#if EAGAIN == EWOULDBLOCK
    return error == EAGAIN;
#else
    return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

// Closed on exec (a game started from the launcher mustn't keep the endpoint) and never blocking;
// for systems where socket() and accept() can't be told so themselves.
[[maybe_unused]] int made_private(int fd) {
    if (fd < 0)
        return fd;
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 ||
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int open_socket() {
#ifdef SOCK_CLOEXEC
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
    return made_private(::socket(AF_UNIX, SOCK_STREAM, 0));
#endif
}

int accept_from(int listening) {
    for (;;) {
#ifdef SOCK_CLOEXEC
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
        const int fd = made_private(::accept(listening, nullptr, nullptr));
#endif
        // A knock given up before it was taken is no reason to stop taking the others.
        if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED))
            return fd;
    }
}

class SocketFd {
public:
    explicit SocketFd(int fd) : fd_(fd) {}
    ~SocketFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The events of `events` that came on `fd` before `deadline`, or 0.
short wait_for(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0)
            return entry.revents;
        if (ready == 0 || errno != EINTR)
            return 0;
    }
}

// Connects by `deadline`: at once, unless the listener's queue is full, which Linux says with
// EAGAIN.
bool connect_by(int fd, const sockaddr_un& address, const QDeadlineTimer& deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        const int error = errno;
        if (error == EISCONN)
            return true;
        if (error == EINPROGRESS || error == EALREADY || error == EINTR) {
            if (!(wait_for(fd, POLLOUT, deadline) & POLLOUT))
                return false;
            int failure = 0;
            socklen_t size = sizeof failure;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0;
        }
        if (!would_block(error) || deadline.hasExpired())
            return false;
        ::poll(nullptr, 0,
               static_cast<int>(std::min<qint64>(deadline.remainingTime(), CONNECT_RETRY_MS)));
    }
}

// Sends all of `bytes` before `deadline`; false when the peer is gone or the time is up.
bool send_all(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.constData() + done,
                                    static_cast<std::size_t>(bytes.size() - done), SEND_FLAGS);
        if (sent >= 0)
            done += sent;
        else if (errno != EINTR &&
                 (!would_block(errno) || !(wait_for(fd, POLLOUT, deadline) & POLLOUT)))
            return false;
    }
    return true;
}

enum class Heard { answer, nothing, hang_up };

// What the running launcher said before `deadline`: any byte is its answer.
Heard answer_by(int fd, const QDeadlineTimer& deadline) {
    for (;;) {
        if (wait_for(fd, POLLIN, deadline) == 0)
            return Heard::nothing;
        char byte = 0;
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        if (got > 0)
            return Heard::answer;
        if (got == 0 || (errno != EINTR && !would_block(errno)))
            return Heard::hang_up;
    }
}

// Listens on `path` (its socket's identity in `bound`), reachable by this user alone from its
// first moment: it is made in a folder of our own beside the path, and a hard link gives it
// the name, which fails with EEXIST when the name is taken. -1 with errno when it can't.
int listen_on(const QByteArray& path, struct stat& bound) {
    QByteArray folder = path.left(path.lastIndexOf('/') + 1) + QByteArray(".duskpine-XXXXXX");
    if (!::mkdtemp(folder.data()))
        return -1;
    const QByteArray staged = folder + QByteArray("/s");
    sockaddr_un address{};
    int fd = -1;
    if (socket_address(staged, address))
        fd = open_socket();
    else
        errno = ENAMETOOLONG;
    const bool listening =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::chmod(staged.constData(), 0600) == 0 && ::lstat(staged.constData(), &bound) == 0 &&
        ::listen(fd, SOMAXCONN) == 0 && ::link(staged.constData(), path.constData()) == 0;
    const int error = errno;
    // The name stays with the link; the staging folder goes whatever happened.
    ::unlink(staged.constData());
    ::rmdir(folder.constData());
    if (listening)
        return fd;
    if (fd >= 0)
        ::close(fd);
    errno = error;
    return -1;
}

// A start (or a stranger) that knocked. Closed when destroyed, with its notifier.
class Peer final : public QObject {
public:
    Peer(int fd, QObject* parent)
        : QObject(parent), fd_(fd),
          notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {}
    ~Peer() override { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int fd() const { return fd_; }
    QSocketNotifier* notifier() const { return notifier_; }
    // What it has said so far: at most a request's length.
    QByteArray heard;

    // Closes now and goes once the event loop is back, since this may be inside its own signal.
    void hang_up() {
        close();
        deleteLater();
    }

private:
    void close() {
        if (fd_ < 0)
            return;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
    }

    int fd_;
    QSocketNotifier* notifier_;
};
#endif

} // namespace

#ifndef _WIN32
struct SingleInstance::Listener {
    Listener(int listening, QByteArray named, const struct stat& bound)
        : fd(listening), path(std::move(named)), device(bound.st_dev), inode(bound.st_ino),
          notifier(std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read)) {}
    ~Listener() {
        notifier.reset();
        // Only our own socket: a later launcher may have taken the name over since.
        struct stat now {};
        if (::lstat(path.constData(), &now) == 0 && now.st_dev == device && now.st_ino == inode)
            ::unlink(path.constData());
        ::close(fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int fd;
    QByteArray path;
    dev_t device;
    ino_t inode;
    std::unique_ptr<QSocketNotifier> notifier;
};
#endif

QString SingleInstance::endpoint_name(const QString& edition, const QString& home,
                                      const QString& user, const QString& runtime_folder,
                                      const QString& session) {
    // The user and the session in the name keep users and sessions apart where the names share
    // one place (the temporary folder, the machine's named pipes).
    const QByteArray who = (home + QLatin1Char('\n') + user + QLatin1Char('\n') + session).toUtf8();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16));
    QString name = QStringLiteral("duskpine-launcher-") + edition + QLatin1Char('-') + tag;
#ifndef _WIN32
    if (!runtime_folder.isEmpty() && QDir::isAbsolutePath(runtime_folder))
        return QDir(runtime_folder).filePath(name);
#else
    (void)runtime_folder;
#endif
    return name;
}

QString SingleInstance::endpoint_name(const QString& edition) {
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !QFileInfo(runtime).isDir())
        runtime.clear();
    return endpoint_name(edition, QDir::homePath(), user, runtime, session_tag());
}

QString SingleInstance::session_tag() {
#ifdef _WIN32
    QString tag;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        LPWSTR sid = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            tag = QString::fromWCharArray(sid);
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session))
        tag += QLatin1Char('/') + QString::number(session);
    return tag;
#else
    return {};
#endif
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::belongs_to_another_user(const QString& name) {
#ifdef _WIN32
    (void)name;
    return false;
#else
    const QFileInfo info(socket_path(name));
    return info.exists() && info.ownerId() != ::geteuid();
#endif
}

#ifdef _WIN32
bool SingleInstance::claim() {
    if (belongs_to_another_user(name_)) {
        // Someone else holds our name: neither ask them nor take it away; just run.
        qCWarning(log::settings).noquote()
            << name_ << "belongs to another user; starting without the one-launcher check";
        return true;
    }
    if (hand_over())
        return false;

    server_ = new QLocalServer(this);
    // Only this user may knock.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (!server_->listen(name_)) {
        // Nobody answered there, so what is in the way was left by a launcher that ended
        // without closing it (a crash, a kill): clean it up and take over.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_))
            qCWarning(log::settings).noquote()
                << "can't listen on" << name_ << ":" << server_->errorString();
    }
    // Whatever happened, this start goes on: one launcher too many beats none.
    return true;
}

bool SingleInstance::hand_over() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(CONNECT_WAIT_MS))
        return false;
#ifdef _WIN32
    // The user started this process, so it may hand the foreground on to the running one;
    // without this Windows only flashes its taskbar button.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    socket.write(REQUEST);
    socket.waitForBytesWritten(ANSWER_WAIT_MS);
    // Connected until the answer: hanging up first can drop the request unread. A launcher is
    // there even if it doesn't answer in time; a second one would only compete.
    if (!socket.waitForReadyRead(ANSWER_WAIT_MS)) {
        if (socket.state() == QLocalSocket::ConnectedState)
            qCWarning(log::settings).noquote()
                << "the running launcher did not answer within" << ANSWER_WAIT_MS << "ms";
        else
            qCWarning(log::settings).noquote() << "the running launcher hung up without an answer";
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::answer() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(PEER_LIMIT_MS, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        QObject::connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // Bounded: a request is one short line.
            if (peer->bytesAvailable() < REQUEST.size())
                return;
            const QByteArray request = peer->read(REQUEST.size());
            if (request == REQUEST) {
                front();
                peer->write(ANSWER);
                peer->flush();
            }
            peer->disconnectFromServer();
        });
    }
}

#else
bool SingleInstance::claim() {
    if (belongs_to_another_user(name_)) {
        // Someone else holds our name: neither ask them nor take it away; just run.
        qCWarning(log::settings).noquote()
            << name_ << "belongs to another user; starting without the one-launcher check";
        return true;
    }
    const QByteArray path = QFile::encodeName(socket_path(name_));
    sockaddr_un address{};
    if (!socket_address(path, address)) {
        qCWarning(log::settings).noquote()
            << name_ << "is too long for a socket; starting without the one-launcher check";
        return true;
    }
    if (hand_over())
        return false;

    struct stat bound {};
    int fd = listen_on(path, bound);
    if (fd < 0 && errno == EEXIST) {
        // Nobody answered there, so what is in the way was left by a launcher that ended
        // without closing it (a crash, a kill): clean it up and take over.
        ::unlink(path.constData());
        fd = listen_on(path, bound);
    }
    if (fd < 0) {
        const int error = errno;
        qCWarning(log::settings).noquote()
            << "can't listen on" << name_ << ":" << qt_error_string(error);
    } else {
        listener_ = std::make_unique<Listener>(fd, path, bound);
        QObject::connect(listener_->notifier.get(), &QSocketNotifier::activated, this,
                         &SingleInstance::answer);
    }
    // Whatever happened, this start goes on: one launcher too many beats none.
    return true;
}

bool SingleInstance::hand_over() {
    sockaddr_un address{};
    if (!socket_address(QFile::encodeName(socket_path(name_)), address))
        return false;
    const SocketFd socket(open_socket());
    if (socket.get() < 0 || !connect_by(socket.get(), address, QDeadlineTimer(CONNECT_WAIT_MS)))
        return false;
    send_all(socket.get(), REQUEST, QDeadlineTimer(ANSWER_WAIT_MS));
    // Connected until the answer: hanging up first can drop the request unread. A launcher is
    // there even if it doesn't answer in time; a second one would only compete.
    switch (answer_by(socket.get(), QDeadlineTimer(ANSWER_WAIT_MS))) {
    case Heard::answer:
        break;
    case Heard::nothing:
        qCWarning(log::settings).noquote()
            << "the running launcher did not answer within" << ANSWER_WAIT_MS << "ms";
        break;
    case Heard::hang_up:
        qCWarning(log::settings).noquote() << "the running launcher hung up without an answer";
        break;
    }
    return true;
}

void SingleInstance::answer() {
    for (;;) {
        const int fd = accept_from(listener_->fd);
        const int error = errno;
        if (fd < 0) {
            if (!would_block(error)) {
                qCWarning(log::settings).noquote()
                    << "can't take a knock on" << name_ << ":" << qt_error_string(error);
                QSocketNotifier* notifier = listener_->notifier.get();
                notifier->setEnabled(false);
                QTimer::singleShot(ACCEPT_RETRY_MS, notifier,
                                   [notifier] { notifier->setEnabled(true); });
            }
            return;
        }
        auto* peer = new Peer(fd, this);
        QTimer::singleShot(PEER_LIMIT_MS, peer, [peer] { peer->hang_up(); });
        QObject::connect(peer->notifier(), &QSocketNotifier::activated, this, [this, peer] {
            // Bounded: a request is one short line, and nothing past its length is read.
            while (peer->heard.size() < REQUEST.size()) {
                const qsizetype had = peer->heard.size();
                peer->heard.resize(REQUEST.size());
                const ssize_t got = ::recv(peer->fd(), peer->heard.data() + had,
                                           static_cast<std::size_t>(REQUEST.size() - had), 0);
                const int failure = got < 0 ? errno : 0;
                peer->heard.resize(had + std::max<ssize_t>(got, 0));
                if (got > 0 || failure == EINTR)
                    continue;
                // Hung up or failed before the whole line: that is all it will say.
                if (got == 0 || !would_block(failure))
                    peer->hang_up();
                return;
            }
            if (peer->heard == REQUEST) {
                front();
                // Three bytes into a socket nothing else was sent on: they fit without a wait.
                send_all(peer->fd(), ANSWER, QDeadlineTimer(0));
            }
            peer->hang_up();
        });
    }
}

#endif

void SingleInstance::set_window(QWidget* window) {
    window_ = window;
    if (window_ && std::exchange(asked_before_window_, false))
        front();
}

void SingleInstance::front() {
    if (!window_) {
        asked_before_window_ = true;
        return;
    }
    bring_to_front(*window_);
    Q_EMIT brought_to_front();
}

void SingleInstance::bring_to_front(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace duskpine
