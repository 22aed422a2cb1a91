/*
 * Keeps one status line current by overwriting it in place: update() redraws at limited intervals,
 * and finish(), which the destructor also calls, wipes it.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

Progress::Progress(bool enabled, int64_t total)
    : enabled_(enabled && isatty(STDERR_FILENO)), total_(total), start_(Clock::now()), last_(start_)
{
}

Progress::~Progress()
{
    finish();
}

void Progress::update(int64_t done)
{
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    // last_ begins at the start time, so a run shorter than 250 ms draws nothing.
    if (now - last_ < std::chrono::milliseconds(250))
        return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    if (total_ > 0 && done <= total_ && fps > 0) {
        // Rounds to whole seconds: 100 frames left at 30 fps is 3.33 + 0.5, cut to 3.
        const auto left = static_cast<long>(static_cast<double>(total_ - done) / fps + 0.5);
        std::fprintf(stderr, "\r\033[K%lld/%lld frames  %.1f fps  %ld:%02ld left",
                     static_cast<long long>(done), static_cast<long long>(total_), fps, left / 60,
                     left % 60);
    } else {
        std::fprintf(stderr, "\r\033[K%lld frames  %.1f fps", static_cast<long long>(done), fps);
    }
    std::fflush(stderr);
    shown_ = true;
}

void Progress::finish()
{
    // Without a drawn line no escape codes are written, so repeated calls do nothing.
    if (shown_)
        std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}
