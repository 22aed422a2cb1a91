// Calls that a host should never make, each of which the module must answer
// with its error (or, where the call is harmless, go along with) instead of
// crashing or corrupting its memory.
#include "host.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace vdhost {
namespace {

// What a case works with: the filter under test and the good frame size from which the broken ones
// are derived. The methods are short so that a case reads as a sequence of host calls.
struct Steps {
    LoadedFilter& filter;
    int width;
    int height;

    void print(const char* callback, int answer)
    {
        std::printf("%s: %d\n", callback, answer);
        // Fetching the reports also clears them, so each line printed here belongs to the callback
        // just answered.
        const std::string reports = Reports::taken();
        size_t begin = 0;
        while (begin < reports.size()) {
            const size_t end = reports.find('\n', begin);
            std::printf("reported: %s\n", reports.substr(begin, end - begin).c_str());
            begin = end + 1;
        }
        // Flushed after each callback, so that the lines so far are not lost if the next call
        // crashes the process.
        std::fflush(stdout);
    }
    void start() { print("startProc", filter.callStart()); }
    void run() { print("runProc", filter.callRun()); }
    void end() { print("endProc", filter.callEnd()); }
    // A good frame through the whole pipeline.
    void frame()
    {
        // A flat picture with every byte 0x80. The output is not examined; the line below is
        // reached when runFrame returns.
        std::vector<uint8_t> in(static_cast<size_t>(width) * height * 4, 0x80), out(in.size());
        filter.runFrame(in.data(), out.data());
        std::printf("frame: ok\n");
    }
    // Sets up valid records and buffers. A case must call it before it breaks a field, since a
    // later call puts good values back.
    void frames() { filter.prepareFrames(width, height); }
    void framesOfSize(int w, int h) { filter.prepareFrames(w, h); }
};

struct Case {
    const char* name;
    std::function<void(Steps&)> steps;
};

// The one table behind both runMisuse and misuseNames, built on first use. In deinit-while-running
// the steps stop after a frame without endProc; the caller's destroyInstance then supplies the
// deinit.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"run-before-start", [](Steps& s) { s.frames(), s.run(); }},
        {"run-after-end", [](Steps& s) { s.frames(), s.start(), s.frame(), s.end(), s.run(); }},
        {"run-after-failed-start",
         [](Steps& s) {
             s.frames();
             s.filter.sourceBitmap().data = nullptr;
             s.start();
             // The records are made good again, so the failed start is the one thing left for
             // runProc to object to.
             s.frames();
             s.run();
         }},
        {"null-source",
         [](Steps& s) {
             s.frames();
             s.filter.sourceBitmap().data = nullptr;
             s.start();
         }},
        {"null-destination",
         [](Steps& s) {
             s.frames();
             s.filter.destinationBitmap().data = nullptr;
             s.start();
         }},
        {"source-taller",
         [](Steps& s) {
             s.frames();
             // Only the record grows; the buffer keeps its size, so a module that believed the
             // height would read past the pixels.
             s.filter.sourceBitmap().h += 8;
             s.start();
         }},
        {"source-wider",
         [](Steps& s) {
             s.frames();
             s.filter.sourceBitmap().w += 16;
             s.start();
         }},
        {"source-smaller",
         [](Steps& s) {
             s.frames();
             s.filter.sourceBitmap().w -= 1;
             s.start();
         }},
        {"short-pitch",
         [](Steps& s) {
             s.frames();
             // One pixel less than a row needs: 2876 instead of 2880 bytes at a width of 720.
             s.filter.destinationBitmap().pitch = s.width * 4 - 4;
             s.start();
         }},
        {"run-larger",
         [](Steps& s) {
             s.frames(), s.start();
             // The module was started for the smaller size, and the records now describe bigger
             // frames, with buffers to match.
             s.framesOfSize(s.width + 16, s.height + 8);
             s.run();
             s.end();
         }},
        {"run-smaller",
         [](Steps& s) {
             s.frames(), s.start();
             s.framesOfSize(s.width - 1, s.height - 1);
             s.run();
             s.end();
         }},
        {"run-null-data",
         [](Steps& s) {
             s.frames(), s.start();
             s.filter.destinationBitmap().data = nullptr;
             s.run();
             s.end();
         }},
        {"start-twice", [](Steps& s) { s.frames(), s.start(), s.start(), s.frame(), s.end(); }},
        {"end-without-start", [](Steps& s) { s.frames(), s.end(), s.end(); }},
        {"deinit-while-running", [](Steps& s) { s.frames(), s.start(), s.frame(); }},
    };
    return table;
}

} // namespace

bool runMisuse(LoadedFilter& filter, const std::string& name, int width, int height)
{
    for (const Case& c : cases()) {
        if (name != c.name)
            continue;
        // Reports must be taken while the steps run, or the first failure the module reports would
        // end the process. An unknown name returns false without calling the module.
        Reports::take(true);
        Steps steps{filter, width, height};
        c.steps(steps);
        Reports::take(false);
        return true;
    }
    return false;
}

std::string misuseNames()
{
    std::string names;
    for (const Case& c : cases())
        names += std::string(names.empty() ? "" : " ") + c.name;
    return names;
}

} // namespace vdhost
