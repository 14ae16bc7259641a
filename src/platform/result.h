#pragma once
// A value or the reason there is none. Host-level failures (a DOS error code, a corrupt file)
// travel as values; nothing a program can cause is an exception. Reading the wrong side is a
// broken invariant, caught by the assertion. The error type has no default here; DOS gives its
// own calls one (dos_error.h).

#include <cassert>
#include <utility>
#include <variant>

namespace basrun::platform {

// Marks the error side when constructing, so that Result<int, int> stays unambiguous.
template <typename E>
struct Failure {
    E error;
};
template <typename E>
Failure(E) -> Failure<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value) : m_content(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    Result(Failure<F> failure) : m_content(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool ok() const { return m_content.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok());
        return std::get<0>(m_content);
    }
    T& value() & {
        assert(ok());
        return std::get<0>(m_content);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_content));
    }
    const E& error() const {
        assert(!ok());
        return std::get<1>(m_content);
    }

private:
    std::variant<T, E> m_content;
};

// Success without a value.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <typename F>
    Result(Failure<F> failure) : m_error(E(std::move(failure.error))), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const {
        assert(!ok());
        return m_error;
    }

private:
    E m_error{};
    bool m_failed = false;
};

}  // namespace basrun::platform
