#pragma once
// A lock for module-wide state that the host's threads share. The same thread
// may take it again while it holds it.

namespace platform {

class RecursiveLock {
public:
    RecursiveLock() noexcept;
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock() noexcept;
    void unlock() noexcept;

private:
    // The system's lock object, sized for both platforms.
    alignas(8) unsigned char storage[64];
};

class LockHold {
public:
    explicit LockHold(RecursiveLock& l) : held(l) { held.lock(); }
    ~LockHold() { held.unlock(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    RecursiveLock& held;
};

} // namespace platform
