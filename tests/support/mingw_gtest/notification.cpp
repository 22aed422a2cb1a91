// GoogleTest's Notification for the win32 thread model (see
// gtest/internal/custom/gtest-port.h).
#include <gtest/gtest.h>

#if GTEST_HAS_NOTIFICATION_
#include <windows.h>

namespace testing {
namespace internal {

Notification::Notification() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    GTEST_CHECK_(event != nullptr) << "CreateEvent failed";
}
Notification::~Notification()
{
    CloseHandle(event);
}
void Notification::Notify()
{
    SetEvent(event);
}
void Notification::WaitForNotification()
{
    WaitForSingleObject(event, INFINITE);
}

} // namespace internal
} // namespace testing
#endif
