// Forced into every GoogleTest compile of the Windows build, which builds
// GoogleTest single-threaded: the tests start no threads, and the
// thread-safe build's thread-local registry starts a watcher thread that
// Wine can crash on while it tears the process down (SIGSEGV after every
// test has passed). Single-threaded GoogleTest on Windows still runs death
// tests and needs their AutoHandle, which its sources define only for the
// thread-safe build; this is that class.
#pragma once

#include <windows.h>

#define GTEST_IS_THREADSAFE 0

namespace testing {
namespace internal {

class AutoHandle {
public:
    typedef HANDLE Handle;

    AutoHandle() : handle_(INVALID_HANDLE_VALUE) {}
    explicit AutoHandle(Handle handle) : handle_(handle) {}
    ~AutoHandle() { Reset(); }
    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;

    Handle Get() const { return handle_; }
    void Reset() { Reset(INVALID_HANDLE_VALUE); }
    void Reset(Handle handle)
    {
        if (handle_ != handle && IsCloseable()) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    bool IsCloseable() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

    Handle handle_;
};

}  // namespace internal
}  // namespace testing
