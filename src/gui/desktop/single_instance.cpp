#include "gui/desktop/single_instance.h"

#include "gui/desktop/single_instance_system.h"
#include "gui/infrastructure/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <utility>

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

} // namespace

QString SingleInstance::endpoint_name(const QString& edition, const QString& home,
                                      const QString& user, const QString& runtime_folder,
                                      const QString& session) {
    // The user and the session in the name keep users and sessions apart where the names share
    // one place (the temporary folder, the machine's named pipes).
    const QByteArray who = (home + QLatin1Char('\n') + user + QLatin1Char('\n') + session).toUtf8();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16));
    return single_instance_system::place(
        QStringLiteral("duskpine-launcher-") + edition + QLatin1Char('-') + tag, runtime_folder);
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
    return single_instance_system::session_tag();
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::belongs_to_another_user(const QString& name) {
    return single_instance_system::belongs_to_another_user(name);
}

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
    QString error;
    claim_ = single_instance_system::listen(*server_, name_, error);
    if (!claim_) {
        // Nobody answered there, so what is in the way was left by a launcher that ended
        // without closing it (a crash, a kill): clean it up and take over.
        QLocalServer::removeServer(name_);
        claim_ = single_instance_system::listen(*server_, name_, error);
        if (!claim_)
            qCWarning(log::settings).noquote() << "can't listen on" << name_ << ":" << error;
    }
    // Whatever happened, this start goes on: one launcher too many beats none.
    return true;
}

bool SingleInstance::hand_over() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(CONNECT_WAIT_MS))
        return false;
    single_instance_system::allow_foreground_hand_over();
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
