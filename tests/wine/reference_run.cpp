// The native side of the module's byte-equality test: runs FilterInstance on
// raw BGRA frames (packed, top row first) with the same settings commands that
// the test host passes to the module, and writes each frame as it is
// delivered.
//   vyr_reference_run WxH IN OUT [COMMAND]...
// (with VYR_REFERENCE_TIME=1 it prints the mean time of runFrame on stderr),
// and compares two frame files of equal length over their colour bytes:
//   vyr_reference_run --compare A B      prints "max M mean X changed C"
#include "core/script.h"
#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readAll(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

int compare(const char* pathA, const char* pathB)
{
    const std::vector<uint8_t> a = readAll(pathA), b = readAll(pathB);
    if (a.empty() || a.size() != b.size() || a.size() % 4 != 0) {
        std::printf("sizes differ: %zu %zu\n", a.size(), b.size());
        return 1;
    }
    int largest = 0;
    double sum = 0;
    size_t changed = 0, count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue; // the fourth byte is not a colour
        const int d = std::abs(int(a[i]) - int(b[i]));
        largest = d > largest ? d : largest;
        sum += d;
        changed += d != 0;
        ++count;
    }
    std::printf("max %d mean %.4f changed %zu\n", largest, sum / double(count), changed);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--compare")
        return compare(argv[2], argv[3]);
    int width = 0, height = 0;
    if (argc < 4 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 ||
        height <= 0) {
        std::fprintf(stderr, "usage: vyr_reference_run WxH IN OUT [COMMAND]...\n");
        return 2;
    }
    FILE* in = std::fopen(argv[2], "rb");
    FILE* out = std::fopen(argv[3], "wb");
    if (!in || !out) {
        std::fprintf(stderr, "vyr_reference_run: cannot open the frame files\n");
        return 1;
    }
    FilterInstance instance(platform::thisModule());
    for (int i = 4; i < argc; ++i) {
        ScriptCommand command;
        std::string error;
        if (!parseScriptCommand(argv[i], command, error)) {
            std::fprintf(stderr, "vyr_reference_run: %s\n", error.c_str());
            return 2;
        }
        applyScriptCommand(instance, command);
    }
    if (std::getenv("VYR_REFERENCE_SCRIPT")) {
        char script[256];
        writeScript(instance, script, sizeof script);
        std::fprintf(stderr, "%s\n", script);
    }
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    std::vector<uint8_t> source(bytes), destination(bytes);
    const FrameRef sourceFrame{source.data(), width, height, width * 4};
    const FrameRef destinationFrame{destination.data(), width, height, width * 4};
    const FramePair frames{sourceFrame, destinationFrame};
    instance.start(frames);
    std::chrono::steady_clock::duration running{};
    int count = 0;
    while (std::fread(source.data(), 1, bytes, in) == bytes) {
        const auto begin = std::chrono::steady_clock::now();
        instance.runFrame(frames);
        running += std::chrono::steady_clock::now() - begin;
        ++count;
        std::fwrite(destination.data(), 1, bytes, out);
    }
    if (std::getenv("VYR_REFERENCE_TIME") && count > 0)
        std::fprintf(stderr, "runFrame: %.3f ms per frame\n",
                     std::chrono::duration<double, std::milli>(running).count() / count);
    instance.end();
    instance.deinit();
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
