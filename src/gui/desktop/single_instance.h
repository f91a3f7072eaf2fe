#pragma once

// One launcher at a time per user and edition. The first start listens on a local endpoint
// named after both; a later start finds it there, asks it to bring its window to the front and
// ends. An endpoint left behind by a launcher that crashed is cleaned up and taken over.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QWidget;

namespace duskpine {

namespace single_instance_system {
class Claim;
}

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The endpoint for `edition` of the user whose home folder and login are given, in the
    // logon session `session` names (see session_tag). On POSIX it is a socket in
    // `runtime_folder` (XDG_RUNTIME_DIR, the user's own) when that is an absolute path;
    // otherwise a name the system places (the temporary folder, a named pipe).
    static QString endpoint_name(const QString& edition, const QString& home, const QString& user,
                                 const QString& runtime_folder, const QString& session = {});
    // The same for the running user, from the environment and session_tag().
    static QString endpoint_name(const QString& edition);

    // On Windows, where named pipes are one namespace for the whole machine, the account's SID
    // and the number of the session this process runs in ("S-1-5-21-…/1"); empty elsewhere,
    // where the runtime folder and the socket's owner keep users apart.
    static QString session_tag();

    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one launcher (it listens from now on); false when one
    // is already running and has been asked to come to the front, and this start should end.
    bool claim();
    // The window brought to the front when a later start asks.
    void set_window(QWidget* window);

    const QString& name() const { return name_; }

    // Whether the endpoint `name` may be someone else's: on POSIX, a socket file there that
    // another user owns (a name in the shared temporary folder can be taken by anyone). Such an
    // endpoint is never handed over to nor removed.
    static bool belongs_to_another_user(const QString& name);

    // Shows `window` in front of the others: restored if minimised, raised and activated.
    static void bring_to_front(QWidget& window);

Q_SIGNALS:
    // A later start asked, and the window has been brought to the front.
    void brought_to_front();

private:
    bool hand_over();
    void answer();
    void front();

    QString name_;
    QLocalServer* server_ = nullptr;
    // The name, once this launcher listens on it.
    std::unique_ptr<single_instance_system::Claim> claim_;
    QPointer<QWidget> window_;
    bool asked_before_window_ = false;
};

} // namespace duskpine
