#pragma once
// A one-line progress display on stderr, shown only when stderr is a terminal.
#include <chrono>
#include <cstdint>

class Progress {
public:
    Progress(bool enabled, int64_t total);
    ~Progress();
    void update(int64_t done);
    // Clears the line.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    int64_t total_;
    Clock::time_point start_;
    Clock::time_point last_;
};
