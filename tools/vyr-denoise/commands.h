#pragma once
#include <atomic>
// The tool's two jobs.
struct Options;

// Denoises IN into OUT (or prints the configuration); answers the exit status.
int runDenoise(const Options& options);
// One CSV line per frame: index, noise level, cut.
int runAnalyze(const Options& options);

// Set by SIGINT, SIGTERM, SIGHUP and SIGQUIT; the frame loops stop at the next frame, and the
// FFmpeg libraries give up waiting (the video module is given both flags). Atomics: a signal
// handler may set them on one thread while the pipeline's other threads read them.
extern std::atomic<int> interrupted;
// Set when a stage of the pipeline fails: the others give up waiting too.
extern std::atomic<int> pipelineStopped;
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Flushes what was printed; on a failed write (a full disk, a closed pipe)
// says so on stderr and answers false.
bool flushStdout();
