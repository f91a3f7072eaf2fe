#pragma once

// The answer of an operation that can fail with a reason. The reason is the system's own text
// (or a short description in English where there is none); user-facing texts are chosen by the
// GUI layer from the kind of failure, never taken from here.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace duskpine {

// What kind of failure it was, for a caller that acts on it (a file's default, a text to show);
// the reason says the rest, for the log.
enum class FailureKind {
    general,      // none of the others; the reason says what
    not_found,    // nothing at that path, or no folder known to look in
    too_large,    // more than the bound the caller set
    not_a_file,   // a folder, a FIFO, a device in a file's place
    unreadable,   // there, but the system refused to read it
    malformed,    // read, but not in the form expected
    write_failed, // the folder couldn't be made or the file couldn't be replaced
};

// Why an operation failed; converts to a failed Result of any type.
struct Failure {
    std::string reason;
    FailureKind kind = FailureKind::general;
};

inline Failure fail(std::string reason) {
    return Failure{std::move(reason)};
}

inline Failure fail(FailureKind kind, std::string reason) {
    return Failure{std::move(reason), kind};
}

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    // The names std::optional uses, so that a Result reads like one where it replaces one.
    bool has_value() const { return ok(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }
    T value_or(T fallback) && { return ok() ? std::move(*this).value() : std::move(fallback); }

    // The reason of a failure; empty on success.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).reason;
    }
    // The kind of a failure; meaningful only when there is one.
    FailureKind kind() const { return ok() ? FailureKind::general : std::get<1>(state_).kind; }

private:
    std::variant<T, Failure> state_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : ok_(false), reason_(std::move(failure.reason)), kind_(failure.kind) {}

    static Result success() { return {}; }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return reason_; }
    // The kind of a failure; meaningful only when there is one.
    FailureKind kind() const { return kind_; }

private:
    bool ok_ = true;
    std::string reason_;
    FailureKind kind_ = FailureKind::general;
};

// An operation that answers only whether it worked, and why not.
using Outcome = Result<void>;

} // namespace duskpine
