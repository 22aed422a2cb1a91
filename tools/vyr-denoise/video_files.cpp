#include "video_files.h"

#include "commands.h"
#include "tool_error.h"

#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

constexpr const char* kModuleName = "vyr-denoise-video.so";

// The module beside the running program, found through the kernel's own
// record of the program's file: neither the current directory nor a search
// path chooses the code that is loaded.
std::string modulePath()
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n < 0)
        throw ToolError("/proc/self/exe: " + systemError(errno));
    if (static_cast<size_t>(n) >= sizeof exe)
        throw ToolError("/proc/self/exe: the program's path is too long");
    const std::string self(exe, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + kModuleName;
}

std::string loaderError()
{
    const char* text = dlerror();
    return text ? text : "unknown error";
}

const VideoFiles* load(bool verbose)
{
    const std::string path = modulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw ToolError(loaderError());
    // The module stays loaded: its objects and the libraries' threads live
    // to the end of the run.
    const auto entry = reinterpret_cast<VideoFilesEntry>(dlsym(module, kVideoFilesEntryName));
    if (!entry)
        throw ToolError(loaderError());
    const VideoFiles* files = entry(kVideoFilesVersion, verbose, &interrupted, &pipelineStopped);
    if (!files)
        throw ToolError(path + ": made for another version of vyr-denoise");
    return files;
}

} // namespace

const VideoFiles& videoFiles(const std::string& need, bool verbose)
{
    static const VideoFiles* files = nullptr;
    static std::string why;
    if (!files && why.empty()) {
        try {
            files = load(verbose);
        } catch (const ToolError& e) {
            why = e.what();
        }
    }
    if (!files)
        throw ToolError("cannot " + need + ": " + why);
    return *files;
}
