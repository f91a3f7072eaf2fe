#pragma once

// What the one-launcher endpoint asks of the operating system: where its name lives, whose an
// endpoint there is, and how a listener takes the name and gives it back. One implementation per
// system (single_instance_posix.cpp, single_instance_windows.cpp), chosen in CMake; the protocol
// itself is in single_instance.cpp.

#include <QString>
#include <memory>

class QLocalServer;

namespace duskpine::single_instance_system {

// The endpoint called `name`: on POSIX a socket in `runtime_folder` when that is an absolute path,
// otherwise the bare name, which Qt places in the temporary folder; on Windows always the bare
// name, a named pipe.
QString place(const QString& name, const QString& runtime_folder);

// See SingleInstance::session_tag.
QString session_tag();

// See SingleInstance::belongs_to_another_user.
bool belongs_to_another_user(const QString& endpoint);

// Called by a later start just before it asks: lets the running launcher take the foreground
// from it, where the system keeps that from other processes.
void allow_foreground_hand_over();

// The endpoint while this process listens on it. Destroyed, it gives the name back: unless
// another launcher has taken it over since.
class Claim {
public:
    Claim() = default;
    virtual ~Claim() = default;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
};

// Starts `server`, with its socket options already set, listening on `endpoint`, unless something
// is there already; nullptr, with the reason in `error`, when it can't.
std::unique_ptr<Claim> listen(QLocalServer& server, const QString& endpoint, QString& error);

} // namespace duskpine::single_instance_system
