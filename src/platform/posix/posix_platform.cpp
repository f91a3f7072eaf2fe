// Placeholder until the POSIX services land: enough to start the window.
#include "platform/platform.h"

#include <cstdlib>

namespace duskpine::platform {
namespace {
class Env final : public Environment {
public:
    explicit Env(std::string argv0) : argv0_(std::move(argv0)) {}
    std::optional<std::string> variable(const std::string& name) const override {
        const char* v = std::getenv(name.c_str());
        if (!v)
            return std::nullopt;
        return std::string(v);
    }
    std::string home_folder() const override { return variable("HOME").value_or(""); }
    std::string executable_name() const override {
        const auto slash = argv0_.find_last_of('/');
        return slash == std::string::npos ? argv0_ : argv0_.substr(slash + 1);
    }

private:
    std::string argv0_;
};
class Reg final : public Registry {
public:
    std::optional<RegistryValue> read_current_user(const std::string&,
                                                   const std::string&) const override {
        return std::nullopt;
    }
};
class Sh final : public Shell {
public:
    Outcome open_uri(const std::string&) override { return Outcome::failure("not available"); }
    bool open_in_browser(const std::string&) override { return false; }
};
class Proc final : public Processes {
public:
    Outcome start(const std::string&, const std::vector<std::string>&,
                  const std::string&) override {
        return Outcome::failure("not available");
    }
};
class Fs final : public Files {
public:
    bool is_regular_file(const std::string&) const override { return false; }
    Outcome create_folders(const std::string&) override { return Outcome::failure("n/a"); }
    std::optional<std::string> read(const std::string&) const override { return std::nullopt; }
    Outcome replace(const std::string&, const std::string&) override {
        return Outcome::failure("n/a");
    }
};
} // namespace

Platform& system_platform(const char* argv0) {
    static Env env(argv0 ? argv0 : "");
    static Reg reg;
    static Sh sh;
    static Proc proc;
    static Fs fs;
    static Platform platform{env, reg, sh, proc, fs};
    return platform;
}
} // namespace duskpine::platform
