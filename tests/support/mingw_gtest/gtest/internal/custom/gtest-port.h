// GoogleTest's customisation header for the mingw-w64 cross build, found
// ahead of the stock one. The win32 thread model has no std::mutex or
// std::condition_variable, which GoogleTest's own Notification is made of;
// this one waits on a Windows event instead (notification.cpp).
#ifndef GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <cstddef>

#if defined(__MINGW32__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

// Lets a controller thread hold back the threads it starts (GoogleTest's own
// thread helpers use it).
class Notification {
public:
    Notification();
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify();
    void WaitForNotification();

private:
    void* event; // a manual-reset event
};

} // namespace internal
} // namespace testing
#endif

#endif // GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
