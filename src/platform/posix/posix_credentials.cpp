// The Secret Service through libsecret. A session without a bus, or a bus without the service,
// or a system without the library, has no store, and the launcher then offers to remember
// nothing. The library is loaded when the store is first asked for: with GLib's object system
// and its own dependencies it is nine libraries the launcher's start would otherwise map.

#include "platform/credentials.h"
#include "platform/platform.h"

#include <dlfcn.h>
#include <libsecret/secret.h>
#include <mutex>
#include <type_traits>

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

// libsecret's functions, with the types its header gives them.
struct Library {
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_free) free = nullptr;
    decltype(&g_error_free) error_free = nullptr;

    // Kept loaded for the rest of the run: GLib's types can't be unloaded.
    bool load() {
        void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        const auto find = [library](auto& function, const char* name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        return find(store, "secret_password_store_sync") &&
               find(lookup, "secret_password_lookup_sync") &&
               find(clear, "secret_password_clear_sync") && find(free, "secret_password_free") &&
               find(error_free, "g_error_free");
    }
    // The error's text, and the error freed.
    std::string reason(GError* error) const {
        std::string text = error->message ? error->message : "Secret Service error";
        error_free(error);
        return text;
    }
};

class SecretServiceStore final : public CredentialStore {
public:
    bool available() override {
        std::call_once(probed_, [this] {
            // Without a bus GLib would start one of its own, which outlives the launcher.
            if (!session_bus_known() || !library_.load())
                return;
            // A lookup that finds nothing says the service is there; no service answers with
            // an error.
            GError* error = nullptr;
            gchar* found = library_.lookup(&schema(), nullptr, &error, ATTRIBUTE, "", nullptr);
            library_.free(found);
            available_ = error == nullptr;
            if (error)
                library_.error_free(error);
        });
        return available_;
    }

    Result<std::optional<std::string>> read(const std::string& key) override {
        if (!available())
            return fail("no Secret Service");
        GError* error = nullptr;
        gchar* found = library_.lookup(&schema(), nullptr, &error, ATTRIBUTE, key.c_str(), nullptr);
        if (error)
            return fail(library_.reason(error));
        if (!found)
            return std::optional<std::string>();
        std::string secret(found);
        library_.free(found);
        return std::optional<std::string>(std::move(secret));
    }

    Outcome write(const std::string& key, const std::string& secret) override {
        if (!available())
            return fail("no Secret Service");
        GError* error = nullptr;
        const std::string label = "DuskPine Launcher: " + key;
        library_.store(&schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                       &error, ATTRIBUTE, key.c_str(), nullptr);
        if (error)
            return fail(library_.reason(error));
        return Outcome::success();
    }

    Outcome remove(const std::string& key) override {
        if (!available())
            return fail("no Secret Service");
        GError* error = nullptr;
        library_.clear(&schema(), nullptr, &error, ATTRIBUTE, key.c_str(), nullptr);
        if (error)
            return fail(library_.reason(error));
        return Outcome::success();
    }

private:
    Library library_;
    std::once_flag probed_;
    bool available_ = false;
};

} // namespace

CredentialStore& system_credentials() {
    static SecretServiceStore store;
    return store;
}

} // namespace duskpine::platform
