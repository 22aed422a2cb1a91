#pragma once
// A test host that loads a filter module the way the editor does: module
// entry with a service table of its own, the registered definition, a
// zero-filled instance block of the declared size, and the callbacks in the
// editor's order.
#include "floating_point.h"
#include "frame_buffer.h"
#include "high_memory.h"
#include "host/filter_sdk.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vdhost {

using PixelBuffer = std::vector<uint8_t, HighAllocator<uint8_t>>;

// Thrown by the host's own failures (not by the module).
struct HostError {
    std::string message;
};

// What the filter handed to the host's reporting services. By default the
// host ends the process there, as the editor ends the render; a host that
// takes reports goes on (the module's callback then returns its own answer).
struct Reports {
    static void take(bool taking);
    // The reports since the last call, one per line.
    static std::string taken();
};

class LoadedFilter {
public:
    explicit LoadedFilter(const std::string& modulePath);
    // One more instance of the filter that `loaded` registered; the module
    // stays loaded by `loaded`, which must outlive this one.
    struct SameModule {};
    LoadedFilter(const LoadedFilter& loaded, SameModule);
    ~LoadedFilter();
    LoadedFilter(const LoadedFilter&) = delete;
    LoadedFilter& operator=(const LoadedFilter&) = delete;

    const vdsdk::FilterDefinition& definition() const { return *definition_; }
    int apiVersion() const { return version_; }
    int compatibleVersion() const { return compatibleVersion_; }

    // initProc on a new zero-filled block.
    void createInstance();
    void destroyInstance();
    // Moves the instance block with memcpy to a new allocation and spoils the
    // old one before freeing it, as the editor's filter list may do.
    void moveInstance();

    // Calls the script function `name` with integer arguments through the
    // definition's script object.
    void callScript(const std::string& name, const std::vector<int>& arguments);
    // Parses "Name(1, 2, 3)" and calls it.
    void callScriptText(const std::string& text);

    std::string scriptString();
    int configure(HWND parent);

    // A render over raw frames: paramProc, startProc, runProc per frame,
    // endProc. Frames are packed BGRA top row first, handed to the module as
    // bottom-up bitmaps with a positive pitch.
    // Without pixels the bitmaps only declare the size (a start that is
    // expected to fail before any frame).
    void startRun(int width, int height, bool withPixels = true);
    // The frame records and buffers of a run, without calling the module.
    void prepareFrames(int width, int height, bool withPixels = true);
    void runFrame(const uint8_t* in, uint8_t* out);
    void endRun();
    // Seconds spent inside runProc since the last startRun.
    double runSeconds() const { return runSeconds_; }
    // How the frame buffers of the next startRun are laid out.
    void setFrameLayout(const FrameLayout& layout) { layout_ = layout; }

    // The callbacks as they are, answering what the module answers: for the
    // cases where the host calls them out of order or with odd records.
    int callStart();
    int callRun();
    int callEnd();
    vdsdk::VFBitmap& sourceBitmap() { return source_; }
    vdsdk::VFBitmap& destinationBitmap() { return destination_; }

    vdsdk::FilterActivation& activation() { return activation_; }
    const vdsdk::FilterFunctions& services() const;

    // Calls one callback and checks that it gave the thread back its
    // floating-point state.
    template <class Call> auto checked(const char* callback, Call&& call)
    {
        const FloatingPointState before = floatingPointState();
        CallerState caller(before);
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            checkState(callback, before);
        } else {
            auto result = call();
            checkState(callback, before);
            return result;
        }
    }

private:
    // The calling thread's state while a callback runs: the module must give
    // it back before it reports a failure, since the editor's report throws.
    struct CallerState {
        explicit CallerState(const FloatingPointState& state);
        ~CallerState();
        CallerState(const CallerState&) = delete;
        CallerState& operator=(const CallerState&) = delete;
        const FloatingPointState* outer;
    };
    void placeBlock(void* block);
    static void checkState(const char* callback, const FloatingPointState& before);

    HMODULE module_ = nullptr;
    vdsdk::FilterModuleDeinitProc moduleDeinit_ = nullptr;
    vdsdk::FilterModule moduleRecord_ = {};
    vdsdk::FilterDefinition* definition_ = nullptr;
    int version_ = 0;
    int compatibleVersion_ = 0;
    void* block_ = nullptr;
    vdsdk::FilterActivation activation_ = {};
    vdsdk::VFBitmap source_ = {};
    vdsdk::VFBitmap destination_ = {};
    FrameLayout layout_;
    FrameBuffer sourcePixels_;
    FrameBuffer destinationPixels_;
    bool running_ = false;
    double runSeconds_ = 0;
};

// Calls the module out of order or with records that break the contract, as
// the named case says, printing each callback's answer and what the filter
// reported. Answers false for an unknown case.
bool runMisuse(LoadedFilter& filter, const std::string& name, int width, int height);
// The names of the cases, for the usage text.
std::string misuseNames();

// Runs a dialog script against the module's configuration dialog; answers the
// number of failed checks.
int runDialogScript(LoadedFilter& filter, const std::string& scriptPath,
                    const std::string& shotDir);

} // namespace vdhost
