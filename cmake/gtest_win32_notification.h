// Forced into every GoogleTest compile of the Windows build. The win32 thread
// model's libstdc++ has no std::mutex, which GoogleTest's own Notification
// uses; this one, on a Windows event, stands in for it. (The module itself is
// built with that thread model so that no pthread emulation ships in it.)
#pragma once

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace internal
}  // namespace testing
