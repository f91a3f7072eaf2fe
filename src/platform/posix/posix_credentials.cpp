// The Secret Service through libsecret. A session without a bus, or a bus without the service,
// has no store, and the launcher then offers to remember nothing.

#include "platform/credentials.h"

#include <cstdlib>
#include <libsecret/secret.h>
#include <mutex>
#include <sys/stat.h>

namespace duskpine::platform {

namespace {

constexpr const char* ATTRIBUTE = "server";

const SecretSchema& schema() {
    static const SecretSchema kept = [] {
        SecretSchema made{};
        made.name = "org.duskpine.Launcher.ServerPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {ATTRIBUTE, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return kept;
}

// Whether a session bus is there to ask. Without one GLib would start a bus of its own
// (dbus-launch), which outlives the launcher.
bool session_bus_known() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return false;
    struct stat status {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode);
}

// The error's text, and the error freed.
std::string reason(GError* error) {
    std::string text = error->message ? error->message : "Secret Service error";
    g_error_free(error);
    return text;
}

class SecretServiceStore final : public CredentialStore {
public:
    bool available() override {
        std::call_once(probed_, [this] {
            if (!session_bus_known())
                return;
            // A lookup that finds nothing says the service is there; no service answers with
            // an error.
            GError* error = nullptr;
            gchar* found =
                secret_password_lookup_sync(&schema(), nullptr, &error, ATTRIBUTE, "", nullptr);
            secret_password_free(found);
            available_ = error == nullptr;
            if (error)
                g_error_free(error);
        });
        return available_;
    }

    Result<std::optional<std::string>> read(const std::string& key) override {
        if (!available())
            return fail("no Secret Service");
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(&schema(), nullptr, &error, ATTRIBUTE,
                                                   key.c_str(), nullptr);
        if (error)
            return fail(reason(error));
        if (!found)
            return std::optional<std::string>();
        std::string secret(found);
        secret_password_free(found);
        return std::optional<std::string>(std::move(secret));
    }

    Outcome write(const std::string& key, const std::string& secret) override {
        if (!available())
            return fail("no Secret Service");
        GError* error = nullptr;
        const std::string label = "DuskPine Launcher: " + key;
        secret_password_store_sync(&schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, ATTRIBUTE, key.c_str(),
                                   nullptr);
        if (error)
            return fail(reason(error));
        return Outcome::success();
    }

    Outcome remove(const std::string& key) override {
        if (!available())
            return fail("no Secret Service");
        GError* error = nullptr;
        secret_password_clear_sync(&schema(), nullptr, &error, ATTRIBUTE, key.c_str(), nullptr);
        if (error)
            return fail(reason(error));
        return Outcome::success();
    }

private:
    std::once_flag probed_;
    bool available_ = false;
};

} // namespace

CredentialStore& system_credentials() {
    static SecretServiceStore store;
    return store;
}

} // namespace duskpine::platform
