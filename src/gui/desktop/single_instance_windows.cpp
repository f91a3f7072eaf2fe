// The one-launcher endpoint on Windows: a named pipe, in the one namespace the whole machine
// shares, so its name carries the account and the session.

#include "gui/desktop/single_instance_system.h"

#include <QLocalServer>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

namespace duskpine::single_instance_system {

QString place(const QString& name, const QString& /*runtime_folder*/) {
    return name;
}

QString session_tag() {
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
}

bool belongs_to_another_user(const QString& /*endpoint*/) {
    // The account's SID in the name and the pipe's access list keep other users out.
    return false;
}

void allow_foreground_hand_over() {
    // The user started this process, so it may hand the foreground on to the running one;
    // without this Windows only flashes its taskbar button.
    AllowSetForegroundWindow(ASFW_ANY);
}

std::unique_ptr<Claim> listen(QLocalServer& server, const QString& endpoint, QString& error) {
    if (!server.listen(endpoint)) {
        error = server.errorString();
        return nullptr;
    }
    // A pipe goes with the server's last handle: there is no name to give back.
    return std::make_unique<Claim>();
}

} // namespace duskpine::single_instance_system
