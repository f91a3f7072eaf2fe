// The one-launcher endpoint on POSIX: a Unix socket file, in the user's runtime folder when there
// is one.

#include "gui/desktop/single_instance_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace duskpine::single_instance_system {

namespace {

// Where QLocalServer puts a name that isn't a path.
QString socket_path(const QString& endpoint) {
    return QDir::isAbsolutePath(endpoint) ? endpoint : QDir(QDir::tempPath()).filePath(endpoint);
}

// The socket file this process made, known by its device and inode so that the name is removed
// only while it is still that file.
class SocketClaim final : public Claim {
public:
    SocketClaim(QByteArray path, const struct stat& made)
        : path_(std::move(path)), device_(made.st_dev), inode_(made.st_ino) {}
    ~SocketClaim() override {
        struct stat now {};
        if (::lstat(path_.constData(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
            ::unlink(path_.constData());
    }
    SocketClaim(const SocketClaim&) = delete;
    SocketClaim& operator=(const SocketClaim&) = delete;

private:
    QByteArray path_;
    dev_t device_;
    ino_t inode_;
};

} // namespace

QString place(const QString& name, const QString& runtime_folder) {
    if (!runtime_folder.isEmpty() && QDir::isAbsolutePath(runtime_folder))
        return QDir(runtime_folder).filePath(name);
    return name;
}

QString session_tag() {
    // The runtime folder and the socket's owner keep users apart.
    return {};
}

bool belongs_to_another_user(const QString& endpoint) {
    const QFileInfo info(socket_path(endpoint));
    return info.exists() && info.ownerId() != ::geteuid();
}

void allow_foreground_hand_over() {}

std::unique_ptr<Claim> listen(QLocalServer& server, const QString& endpoint, QString& error) {
    const QString path = socket_path(endpoint);
    // QLocalServer makes the socket its user's alone before it gives it a name, but takes the name
    // even from another socket, and removes it on closing even when a later launcher has taken it
    // over since. So it listens in a folder of our own beside the name, and the socket is moved
    // onto the name, which fails while the name is taken; Qt then removes only the folder's path.
    const QTemporaryDir folder(QFileInfo(path).absolutePath() +
                               QStringLiteral("/.duskpine-XXXXXX"));
    if (!folder.isValid()) {
        error = folder.errorString();
        return nullptr;
    }
    const QString staged = folder.filePath(QStringLiteral("s"));
    if (!server.listen(staged)) {
        error = server.errorString();
        return nullptr;
    }
    struct stat made {};
    if (::lstat(QFile::encodeName(staged).constData(), &made) != 0) {
        error = qt_error_string(errno);
        server.close();
        return nullptr;
    }
    QFile socket(staged);
    if (!socket.rename(path)) {
        error = socket.errorString();
        server.close();
        return nullptr;
    }
    return std::make_unique<SocketClaim>(QFile::encodeName(path), made);
}

} // namespace duskpine::single_instance_system
