#pragma once
// Host descriptors that close themselves, and pipes made of them, for the host side's tests.

#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace basrun::testing {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

inline Pipe make_pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    return {Descriptor(fds[0]), Descriptor(fds[1])};
}

}  // namespace basrun::testing
