// "python3.exe" for the Windows tests under Wine. The tests start their Python tools as
// "python3 SCRIPT ARGUMENTS..." and talk to them through stdin and stdout, which Wine can't join
// to a Unix program. This program hands its arguments to scripts/wine-service-relay.py (named by
// DUSKPINE_LOCAL_SERVICE_RELAY, "<host>:<port> <token>") over a loopback connection, which runs
// the real python3, and copies its own stdin to the connection and the connection to its stdout.
// The end of its stdin ends the script's, as with a real python3.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool send_all(SOCKET socket, const char* data, int size) {
    while (size > 0) {
        const int sent = send(socket, data, size, 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

int fail(const char* why) {
    std::fprintf(stderr, "python3 (Wine bridge): %s\n", why);
    return 127;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    const wchar_t* relay = _wgetenv(L"DUSKPINE_LOCAL_SERVICE_RELAY");
    if (!relay)
        return fail("DUSKPINE_LOCAL_SERVICE_RELAY is not set (scripts/wine-run.sh sets it)");
    const std::string setting = utf8(relay);
    const std::size_t colon = setting.find(':');
    const std::size_t space = setting.find(' ');
    if (colon == std::string::npos || space == std::string::npos || space < colon)
        return fail("DUSKPINE_LOCAL_SERVICE_RELAY is not \"<host>:<port> <token>\"");
    const std::string host = setting.substr(0, colon);
    const std::string port = setting.substr(colon + 1, space - colon - 1);
    const std::string token = setting.substr(space + 1);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return fail("no Winsock");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* address = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &address) != 0 || !address)
        return fail("the relay's address does not resolve");
    const SOCKET connection =
        socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (connection == INVALID_SOCKET ||
        connect(connection, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0)
        return fail("the relay does not answer");
    freeaddrinfo(address);

    std::string first = token + " [";
    for (int i = 1; i < argc; ++i)
        first += (i > 1 ? "," : "") + json_string(utf8(argv[i]));
    first += "]\n";
    if (!send_all(connection, first.data(), static_cast<int>(first.size())))
        return fail("the relay closed the connection");

    // stdin to the relay; its end is the end of the script's input.
    std::thread input([connection] {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        char buffer[16384];
        DWORD got = 0;
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            if (!send_all(connection, buffer, static_cast<int>(got)))
                break;
        }
        shutdown(connection, SD_SEND);
    });
    input.detach();

    // The relay to stdout, until the script has ended.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[16384];
    for (;;) {
        const int got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        DWORD written = 0;
        if (!WriteFile(out, buffer, static_cast<DWORD>(got), &written, nullptr))
            break;
    }
    closesocket(connection);
    // The input thread may still be blocked on stdin: end the process without waiting for it.
    ExitProcess(0);
}
