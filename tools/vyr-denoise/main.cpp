// vyr-denoise: runs the Vyr Denoiser filter on video files and raw frames.
#include "commands.h"
#include "options.h"
#include "tool_error.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <sys/prctl.h>

namespace {

void onSignal(int)
{
    interrupted = 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        say(error);
        return 2;
    }
    if (!options.help && !options.version)
        for (const std::string& note : options.notes)
            say(note);
    if (options.help || options.version) {
        std::fputs(options.help ? helpText().c_str() : "vyr-denoise 2.5\n", stdout);
        return flushStdout() ? 0 : 1;
    }
    // x264 asks for huge pages for its frame buffers; at 2 MB a page the
    // parts it never touches stay resident too (about 25 MB at 1920x1080),
    // for no measurable speed.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    // A closed pipe is reported as a write error rather than ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Without SA_RESTART, so that a read blocked on a pipe returns.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Each of these ends the run cleanly: no partial output or log is left.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(sig, &action, nullptr);
    try {
        return options.command == Options::Command::Analyze ? runAnalyze(options)
                                                            : runDenoise(options);
    } catch (const ToolError& e) {
        // A read or write cut short by the signal fails too; say why.
        say(interrupted ? "interrupted" : e.what());
    } catch (const std::bad_alloc&) {
        // What ran out is the work on the input's frames.
        say(describeFile(options.files.empty() ? "-" : options.files[0], false) +
            ": out of memory");
    } catch (const std::exception& e) {
        say(e.what());
    } catch (...) {
        std::fprintf(stderr, "vyr-denoise: the filter failed\n");
    }
    return 1;
}
