// The Credential Manager: one generic credential per server, in the user's own store.

#include "base/text.h"
#include "platform/credentials.h"
#include "platform/windows/wide.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

namespace duskpine::platform {

namespace {

using windows::system_message;
using windows::to_wide;

// Stores, reads and deletes secrets as generic credentials, with the caller's key as the
// credential's target name. Each keyed call refuses a key with an embedded NUL, converts the rest
// to UTF-16 and turns a Win32 failure into the system's message. The class keeps no state of its
// own, so its methods need no order, and one shared instance serves all callers.
class CredentialManager final : public CredentialStore {
public:
    bool available() override {
        // A read of nothing answers "not found" where the store works; a session without one
        // (a service's, some remote ones) answers otherwise.
        PCREDENTIALW found = nullptr;
        if (CredReadW(L"DuskPine Launcher/probe", CRED_TYPE_GENERIC, 0, &found)) {
            CredFree(found);
            return true;
        }
        return GetLastError() == ERROR_NOT_FOUND;
    }

    Result<std::optional<std::string>> read(const std::string& key) override {
        // The API takes a NUL-terminated name, so a key with a NUL inside would be cut there and
        // reach a different credential.
        if (has_nul(key))
            return fail("invalid name");
        const std::wstring target = to_wide(key);
        PCREDENTIALW found = nullptr;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
            const DWORD error = GetLastError();
            // An absent credential is a success holding an empty optional, so callers can tell
            // "nothing stored" from a failed read.
            if (error == ERROR_NOT_FOUND)
                return std::optional<std::string>();
            return fail(system_message(error));
        }
        // The bytes as they were written: UTF-8.
        std::string secret(reinterpret_cast<const char*>(found->CredentialBlob),
                           found->CredentialBlobSize);
        // Wiped after the copy and before CredFree, so the secret doesn't linger in freed memory.
        SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
        CredFree(found);
        return std::optional<std::string>(std::move(secret));
    }

    Outcome write(const std::string& key, const std::string& secret) override {
        if (has_nul(key))
            return fail("invalid name");
        std::wstring target = to_wide(key);
        // A copy, because CredentialBlob needs a non-const pointer; it is wiped below whether or
        // not the write succeeds.
        std::string blob = secret;
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        const bool written = CredWriteW(&credential, 0) != FALSE;
        // Taken before the wipe, so that no later call can replace the code.
        const DWORD error = GetLastError();
        SecureZeroMemory(blob.data(), blob.size());
        if (!written)
            return fail(system_message(error));
        return Outcome::success();
    }

    Outcome remove(const std::string& key) override {
        if (has_nul(key))
            return fail("invalid name");
        const std::wstring target = to_wide(key);
        if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
            // Deleting what isn't there counts as success, so remove can be repeated.
            const DWORD error = GetLastError();
            if (error != ERROR_NOT_FOUND)
                return fail(system_message(error));
        }
        return Outcome::success();
    }
};

} // namespace

CredentialStore& system_credentials() {
    static CredentialManager store;
    return store;
}

} // namespace duskpine::platform
