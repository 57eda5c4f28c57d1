#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace qh {

// A failure as it crosses a module boundary: a short machine code for logs and traces
// ("paste_not_consumed"), the text the user is shown, and an optional technical detail
// that is logged but never shown. A failed system call also leaves its errno, so that a caller
// can tell a full disk (ENOSPC) from a failing one without reading the detail's words.
struct Error {
    QString code;
    QString message;
    QString detail;
    int systemError = 0;

    bool operator==(const Error &) const = default;
};

// A value or an error. Known failures are returned, never thrown across modules.
template<typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_v); }
    const T &value() const & { return std::get<0>(m_v); }
    T &&value() && { return std::get<0>(std::move(m_v)); }
    T *operator->() { return &std::get<0>(m_v); }
    const T *operator->() const { return &std::get<0>(m_v); }
    T &operator*() & { return std::get<0>(m_v); }
    const T &operator*() const & { return std::get<0>(m_v); }

    const E &error() const { return std::get<1>(m_v); }
    E &error() { return std::get<1>(m_v); }

    template<typename U>
    T valueOr(U &&fallback) const & { return ok() ? value() : T(std::forward<U>(fallback)); }

private:
    std::variant<T, E> m_v;
};

// Result of an operation that yields nothing on success.
template<typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const E &error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

using Status = Result<void>;

} // namespace qh
