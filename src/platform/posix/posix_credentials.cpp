// The Secret Service through libsecret, loaded when first asked for: a system without it, or
// without a session bus, has no store, and the launcher then offers to remember nothing.

#include "platform/credentials.h"

#include <dlfcn.h>
#include <mutex>

namespace duskpine::platform {

namespace {

// libsecret's and GLib's own declarations, stable in their ABI since libsecret 0.18.
struct SchemaAttribute {
    const char* name;
    int type; // SECRET_SCHEMA_ATTRIBUTE_STRING is 0
};
struct Schema {
    const char* name;
    int flags; // SECRET_SCHEMA_NONE
    SchemaAttribute attributes[32];
    int reserved;
    void* reserved1;
    void* reserved2;
    void* reserved3;
    void* reserved4;
    void* reserved5;
    void* reserved6;
    void* reserved7;
};
struct GlibError {
    unsigned domain;
    int code;
    char* message;
};

using StoreFunction = int (*)(const Schema*, const char* collection, const char* label,
                              const char* password, void* cancellable, GlibError** error, ...);
using LookupFunction = char* (*)(const Schema*, void* cancellable, GlibError** error, ...);
using ClearFunction = int (*)(const Schema*, void* cancellable, GlibError** error, ...);
using FreeFunction = void (*)(char*);
using ErrorFreeFunction = void (*)(GlibError*);

constexpr const char* ATTRIBUTE = "server";

const Schema SCHEMA{"org.duskpine.Launcher.ServerPassword",
                    0,
                    {{ATTRIBUTE, 0}},
                    0,
                    nullptr,
                    nullptr,
                    nullptr,
                    nullptr,
                    nullptr,
                    nullptr,
                    nullptr};

class SecretServiceStore final : public CredentialStore {
public:
    bool available() override {
        std::call_once(probed_, [this] {
            if (!load())
                return;
            // A lookup that finds nothing says the service is there; no bus or no service
            // answers with an error.
            GlibError* error = nullptr;
            char* found = lookup_(&SCHEMA, nullptr, &error, ATTRIBUTE, "", nullptr);
            if (found)
                free_(found);
            available_ = error == nullptr;
            forget(error);
        });
        return available_;
    }

    Result<std::optional<std::string>> read(const std::string& key) override {
        if (!available())
            return fail("no Secret Service");
        GlibError* error = nullptr;
        char* found = lookup_(&SCHEMA, nullptr, &error, ATTRIBUTE, key.c_str(), nullptr);
        if (error)
            return fail(reason(error));
        if (!found)
            return std::optional<std::string>();
        std::string secret(found);
        free_(found);
        return std::optional<std::string>(std::move(secret));
    }

    Outcome write(const std::string& key, const std::string& secret) override {
        if (!available())
            return fail("no Secret Service");
        GlibError* error = nullptr;
        const std::string label = "DuskPine Launcher: " + key;
        store_(&SCHEMA, nullptr, label.c_str(), secret.c_str(), nullptr, &error, ATTRIBUTE,
               key.c_str(), nullptr);
        if (error)
            return fail(reason(error));
        return Outcome::success();
    }

    Outcome remove(const std::string& key) override {
        if (!available())
            return fail("no Secret Service");
        GlibError* error = nullptr;
        clear_(&SCHEMA, nullptr, &error, ATTRIBUTE, key.c_str(), nullptr);
        if (error)
            return fail(reason(error));
        return Outcome::success();
    }

private:
    bool load() {
        // Kept loaded for the run: GLib's types can't be unloaded.
        void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        store_ = reinterpret_cast<StoreFunction>(dlsym(library, "secret_password_store_sync"));
        lookup_ = reinterpret_cast<LookupFunction>(dlsym(library, "secret_password_lookup_sync"));
        clear_ = reinterpret_cast<ClearFunction>(dlsym(library, "secret_password_clear_sync"));
        free_ = reinterpret_cast<FreeFunction>(dlsym(library, "secret_password_free"));
        error_free_ = reinterpret_cast<ErrorFreeFunction>(dlsym(library, "g_error_free"));
        return store_ && lookup_ && clear_ && free_ && error_free_;
    }
    void forget(GlibError* error) const {
        if (error)
            error_free_(error);
    }
    std::string reason(GlibError* error) const {
        std::string text = error->message ? error->message : "Secret Service error";
        forget(error);
        return text;
    }

    std::once_flag probed_;
    bool available_ = false;
    StoreFunction store_ = nullptr;
    LookupFunction lookup_ = nullptr;
    ClearFunction clear_ = nullptr;
    FreeFunction free_ = nullptr;
    ErrorFreeFunction error_free_ = nullptr;
};

} // namespace

CredentialStore& system_credentials() {
    static SecretServiceStore store;
    return store;
}

} // namespace duskpine::platform
