#pragma once
// A test host that loads a filter module the way the editor does: module
// entry with a service table of its own, the registered definition, a
// zero-filled instance block of the declared size, and the callbacks in the
// editor's order.
#include "high_memory.h"
#include "host/filter_sdk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vdhost {

using PixelBuffer = std::vector<uint8_t, HighAllocator<uint8_t>>;

// Thrown by the host's own failures (not by the module).
struct HostError {
    std::string message;
};

class LoadedFilter {
public:
    explicit LoadedFilter(const std::string& modulePath);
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
    void runFrame(const uint8_t* in, uint8_t* out);
    void endRun();
    // Seconds spent inside runProc since the last startRun.
    double runSeconds() const { return runSeconds_; }

    vdsdk::FilterActivation& activation() { return activation_; }
    const vdsdk::FilterFunctions& services() const;

private:
    void placeBlock(void* block);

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
    PixelBuffer sourcePixels_;
    PixelBuffer destinationPixels_;
    bool running_ = false;
    double runSeconds_ = 0;
};

// Runs a dialog script against the module's configuration dialog; answers the
// number of failed checks.
int runDialogScript(LoadedFilter& filter, const std::string& scriptPath,
                    const std::string& shotDir);

} // namespace vdhost
