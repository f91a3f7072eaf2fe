#pragma once

// The system's store of secrets (the Windows Credential Manager, the Secret Service on Linux),
// where the launcher keeps what the player asked it to remember and nothing of ours holds it.
// Plain C++: no Qt types.

#include "base/result.h"

#include <optional>
#include <string>

namespace duskpine::platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Whether a store answers on this system now; the answer may be kept by the store.
    virtual bool available() = 0;
    // The secret kept under `key`, std::nullopt when there is none, or why it couldn't be read.
    virtual Result<std::optional<std::string>> read(const std::string& key) = 0;
    // Keeps `secret` under `key`, replacing any earlier one.
    virtual Outcome write(const std::string& key, const std::string& secret) = 0;
    // Removes the secret under `key`; one that isn't there is removed already.
    virtual Outcome remove(const std::string& key) = 0;
};

// The store of the system the program runs on; it may answer that there is none.
CredentialStore& system_credentials();

} // namespace duskpine::platform
