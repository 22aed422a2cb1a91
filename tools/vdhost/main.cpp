// vdhost: loads a filter module and drives it as the editor does.
//
//   vdhost.exe MODULE.vdf [--info] [--resources] [--size WxH] [--config "ConfigManual(0, 0, 168, 8,
//   30)"]...
//              [--dialog SCRIPT [--shots DIR]] [--print-script] [--move] [--runs N] [--start-only]
//              [--time] [IN OUT]
//
// IN and OUT are raw BGRA frames, top row first; each input frame gives one
// output frame, as the module delivers it. --time prints the mean time of a
// runProc call.
#include "host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string module;
    bool info = false;
    bool resources = false;
    int width = 0;
    int height = 0;
    std::vector<std::string> configs;
    std::string dialogScript;
    std::string shotDir = ".";
    bool printScript = false;
    bool move = false;
    bool startOnly = false;
    bool time = false;
    int runs = 1;
    std::string input;
    std::string output;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(
        stderr,
        "vdhost: %s\n"
        "usage: vdhost MODULE.vdf [--info] [--resources] [--size WxH] [--config CALL]... "
        "[--dialog SCRIPT [--shots DIR]] [--print-script] [--move] [--runs N] [--start-only] "
        "[--time] [IN OUT]\n",
        problem);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--info")
            options.info = true;
        else if (a == "--resources")
            options.resources = true;
        else if (a == "--size") {
            const std::string size = value();
            if (std::sscanf(size.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                options.width <= 0 || options.height <= 0 || options.width > 65535 ||
                options.height > 65535)
                usage("--size takes WxH");
        } else if (a == "--config")
            options.configs.push_back(value());
        else if (a == "--dialog")
            options.dialogScript = value();
        else if (a == "--shots")
            options.shotDir = value();
        else if (a == "--print-script")
            options.printScript = true;
        else if (a == "--start-only")
            options.startOnly = true;
        else if (a == "--move")
            options.move = true;
        else if (a == "--time")
            options.time = true;
        else if (a == "--runs") {
            options.runs = std::atoi(value().c_str());
            if (options.runs < 1)
                usage("--runs takes a positive count");
        } else if (a.rfind("--", 0) == 0)
            usage(("unknown option " + a).c_str());
        else
            positional.push_back(a);
    }
    if (positional.empty())
        usage("no module given");
    options.module = positional[0];
    if (positional.size() == 3) {
        options.input = positional[1];
        options.output = positional[2];
        if (!options.width)
            usage("frames need --size");
    } else if (positional.size() != 1)
        usage("give both IN and OUT, or neither");
    return options;
}

void printInfo(const vdhost::LoadedFilter& filter)
{
    const vdsdk::FilterDefinition& d = filter.definition();
    std::printf("api: %d compatible: %d\n", filter.apiVersion(), filter.compatibleVersion());
    std::printf("name: %s\n", d.name ? d.name : "(none)");
    std::printf("maker: %s\n", d.maker ? d.maker : "(none)");
    std::printf("description: ");
    for (const char* c = d.desc; c && *c; ++c) {
        if (*c == '\n')
            std::printf("\\n");
        else
            std::putchar(*c);
    }
    std::printf("\n");
    std::printf("instance size: %d\n", d.inst_data_size);
    std::printf("callbacks:%s%s%s%s%s%s%s%s%s%s%s%s%s\n", d.initProc ? " init" : "",
                d.deinitProc ? " deinit" : "", d.runProc ? " run" : "", d.paramProc ? " param" : "",
                d.configProc ? " config" : "", d.stringProc ? " string" : "",
                d.startProc ? " start" : "", d.endProc ? " end" : "", d.fssProc ? " fss" : "",
                d.stringProc2 ? " string2" : "", d.serializeProc ? " serialize" : "",
                d.deserializeProc ? " deserialize" : "", d.copyProc ? " copy" : "");
    if (d.script_obj && d.script_obj->func_list) {
        std::printf("script object: lookup %s, objects %s\n", d.script_obj->lookup ? "set" : "none",
                    d.script_obj->obj_list ? "set" : "none");
        for (const vdsdk::ScriptFunctionDef* f = d.script_obj->func_list; f->arg_list; ++f)
            std::printf("script function: %s %s\n", f->name ? f->name : "(overload)", f->arg_list);
    }
}

BOOL CALLBACK collectId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<int>*>(list)->push_back(
            static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// The module's icons, dialog templates and raw data resources by id.
void printResources(const std::string& path)
{
    HMODULE data = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!data)
        throw vdhost::HostError{"cannot open " + path + " for its resources"};
    std::printf("resources:");
    const std::pair<const char*, LPCWSTR> kinds[] = {{"icon", MAKEINTRESOURCEW(14)},
                                                     {"dialog", MAKEINTRESOURCEW(5)},
                                                     {"rcdata", MAKEINTRESOURCEW(10)}};
    for (const auto& [label, type] : kinds) {
        std::vector<int> ids;
        EnumResourceNamesW(data, type, collectId, reinterpret_cast<LONG_PTR>(&ids));
        std::sort(ids.begin(), ids.end());
        std::printf(" %s", label);
        for (int id : ids)
            std::printf(" %d", id);
    }
    std::printf("\n");
    FreeLibrary(data);
}

// stringProc and stringProc2 must leave the buffer alone.
void checkStringProcs(vdhost::LoadedFilter& filter)
{
    const vdsdk::FilterDefinition& d = filter.definition();
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    if (d.stringProc)
        d.stringProc(&filter.activation(), &filter.services(), buffer);
    if (d.stringProc2)
        d.stringProc2(&filter.activation(), &filter.services(), buffer, sizeof buffer);
    for (char c : buffer)
        if (c != 'x')
            throw vdhost::HostError{"a description callback wrote into the buffer"};
    std::printf("description callbacks: untouched\n");
    // An activation without an instance block: nothing is constructed.
    if (d.initProc) {
        vdsdk::FilterActivation blockless = filter.activation();
        blockless.filter_data = nullptr;
        std::printf("init without a block: %d\n", d.initProc(&blockless, &filter.services()));
    }
}

void runFrames(vdhost::LoadedFilter& filter, const Options& options)
{
    const size_t frameBytes = static_cast<size_t>(options.width) * options.height * 4;
    std::vector<uint8_t> in(frameBytes), out(frameBytes);
    for (int run = 0; run < options.runs; ++run) {
        FILE* input = std::fopen(options.input.c_str(), "rb");
        if (!input)
            throw vdhost::HostError{"cannot open " + options.input};
        FILE* output = std::fopen(options.output.c_str(), "wb");
        if (!output) {
            std::fclose(input);
            throw vdhost::HostError{"cannot create " + options.output};
        }
        filter.startRun(options.width, options.height);
        if (options.move)
            filter.moveInstance();
        int frames = 0;
        for (;;) {
            const size_t got = std::fread(in.data(), 1, frameBytes, input);
            if (got == 0)
                break;
            if (got != frameBytes) {
                std::fclose(input);
                std::fclose(output);
                throw vdhost::HostError{"the input ends inside a frame"};
            }
            filter.runFrame(in.data(), out.data());
            if (std::fwrite(out.data(), 1, frameBytes, output) != frameBytes) {
                std::fclose(input);
                std::fclose(output);
                throw vdhost::HostError{"cannot write " + options.output};
            }
            ++frames;
            if (options.move && frames == 2)
                filter.moveInstance();
        }
        filter.endRun();
        std::fclose(input);
        std::fclose(output);
        std::printf("frames: %d\n", frames);
        if (options.time && frames > 0)
            std::printf("runProc: %.3f ms per frame\n", 1000.0 * filter.runSeconds() / frames);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    int failures = 0;
    try {
        if (options.resources)
            printResources(options.module);
        vdhost::LoadedFilter filter(options.module);
        if (options.info)
            printInfo(filter);
        filter.createInstance();
        if (options.move)
            filter.moveInstance();
        if (options.info)
            checkStringProcs(filter);
        for (const std::string& config : options.configs)
            filter.callScriptText(config);
        if (!options.dialogScript.empty())
            failures += vdhost::runDialogScript(filter, options.dialogScript, options.shotDir);
        if (options.printScript)
            std::printf("%s\n", filter.scriptString().c_str());
        if (!options.input.empty())
            runFrames(filter, options);
        else if (options.startOnly) {
            if (!options.width)
                usage("--start-only needs --size");
            filter.startRun(options.width, options.height, false);
            filter.endRun();
            std::printf("started and ended\n");
        }
        filter.destroyInstance();
    } catch (const vdhost::HostError& e) {
        std::fprintf(stderr, "vdhost: %s\n", e.message.c_str());
        return 1;
    }
    return failures ? 1 : 0;
}
