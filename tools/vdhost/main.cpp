// vdhost: loads a filter module and drives it as the editor does.
//
//   vdhost.exe MODULE.vdf [--info] [--resources] [--size WxH] [--config "ConfigManual(0, 0, 168, 8,
//   30)"]...
//              [--dialog SCRIPT [--shots DIR]] [--print-script] [--move] [--runs N] [--start-only]
//              [--x87 CW] [--mxcsr VALUE] [--pad BYTES] [--guard] [--misuse CASE]
//              [--parallel N] [--instances N] [--first-on-thread] [--temp DIR] [--time]
//              [IN OUT]
//
// IN and OUT are raw BGRA frames, top row first; each input frame gives one
// output frame, as the module delivers it. --time prints the mean time of a
// runProc call.
//
// A hostile host: --x87 and --mxcsr set the calling thread's floating-point
// state (every callback must leave it as it was); --pad makes each row BYTES
// longer than its pixels, with garbage in the padding that must stay
// untouched; --guard puts every frame buffer between no-access pages;
// --misuse calls the module out of order or with broken records (a comma list
// of cases, each on an instance of its own); --parallel
// renders on N threads at once, each with an instance of its own made and
// destroyed there, and demands equal frames from all; --instances makes and
// starts N instances one after another and hands each frame to every one in turn, as an
// editor with N filters in its chains does, and demands equal frames from all
// (a start that fails is reported as the module reports it); --first-on-thread makes
// a first instance on a thread that ends before the main one is made;
// --temp sets the temporary folder before the module is loaded.
#include "host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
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
    bool setX87 = false;
    uint16_t x87Control = 0;
    bool setMxcsr = false;
    unsigned mxcsr = 0;
    vdhost::FrameLayout layout;
    std::string misuse;
    int parallel = 0;
    int instances = 0;
    bool firstOnThread = false;
    std::string temp;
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
        "[--x87 CW] [--mxcsr VALUE] [--pad BYTES] [--guard] [--misuse CASE] [--parallel N] "
        "[--instances N] [--first-on-thread] [--temp DIR] [--time] [IN OUT]\n"
        "misuse cases: %s\n",
        problem, vdhost::misuseNames().c_str());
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
        } else if (a == "--x87" || a == "--mxcsr") {
            const std::string text = value();
            char* end = nullptr;
            const unsigned long word = std::strtoul(text.c_str(), &end, 16);
            if (text.empty() || *end != '\0' || word > 0xFFFF)
                usage((a + " takes a hexadecimal word").c_str());
            if (a == "--x87") {
                options.setX87 = true;
                options.x87Control = static_cast<uint16_t>(word);
            } else {
                options.setMxcsr = true;
                options.mxcsr = static_cast<unsigned>(word);
            }
        } else if (a == "--pad") {
            options.layout.padding = std::atoi(value().c_str());
            if (options.layout.padding < 0 || options.layout.padding % 4 != 0 ||
                options.layout.padding > 4096)
                usage("--pad takes a multiple of 4 up to 4096");
        } else if (a == "--guard")
            options.layout.guarded = true;
        else if (a == "--misuse")
            options.misuse = value();
        else if (a == "--parallel") {
            options.parallel = std::atoi(value().c_str());
            if (options.parallel < 1 || options.parallel > 64)
                usage("--parallel takes a thread count up to 64");
        } else if (a == "--instances") {
            options.instances = std::atoi(value().c_str());
            if (options.instances < 1 || options.instances > 1024)
                usage("--instances takes a count up to 1024");
        } else if (a == "--first-on-thread")
            options.firstOnThread = true;
        else if (a == "--temp")
            options.temp = value();
        else if (a.rfind("--", 0) == 0)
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
    // Line breaks in the description are printed as a visible \n so that the output keeps one line
    // per field; a null description prints as an empty one.
    for (const char* c = d.desc; c && *c; ++c) {
        if (*c == '\n')
            std::printf("\\n");
        else
            std::putchar(*c);
    }
    std::printf("\n");
    std::printf("instance size: %d\n", d.inst_data_size);
    // Each callback that is set adds its name with a leading space and a missing one adds nothing,
    // so a module with just init and run gives "callbacks: init run".
    std::printf("callbacks:%s%s%s%s%s%s%s%s%s%s%s%s%s\n", d.initProc ? " init" : "",
                d.deinitProc ? " deinit" : "", d.runProc ? " run" : "", d.paramProc ? " param" : "",
                d.configProc ? " config" : "", d.stringProc ? " string" : "",
                d.startProc ? " start" : "", d.endProc ? " end" : "", d.fssProc ? " fss" : "",
                d.stringProc2 ? " string2" : "", d.serializeProc ? " serialize" : "",
                d.deserializeProc ? " deserialize" : "", d.copyProc ? " copy" : "");
    if (d.script_obj && d.script_obj->func_list) {
        std::printf("script object: lookup %s, objects %s\n", d.script_obj->lookup ? "set" : "none",
                    d.script_obj->obj_list ? "set" : "none");
        // The list ends at the entry whose arg_list is null. A null name does not end it: such an
        // entry is printed as an overload, and the walk goes on.
        for (const vdsdk::ScriptFunctionDef* f = d.script_obj->func_list; f->arg_list; ++f)
            std::printf("script function: %s %s\n", f->name ? f->name : "(overload)", f->arg_list);
    }
}

// Called by EnumResourceNamesW once per resource, with `list` carrying the address of the caller's
// vector. For a resource named by number the pointer value itself is the id and must not be read
// as a string; resources with string names are left out. Returning TRUE keeps the enumeration
// going.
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
    // Mapped as data, the module runs none of its code, not even its entry point, so the listing
    // does not depend on the module being able to start.
    HMODULE data = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!data)
        throw vdhost::HostError{"cannot open " + path + " for its resources"};
    std::printf("resources:");
    // Type 14 is the icon group, not the single image, so an icon stored in several sizes is
    // listed once.
    const std::pair<const char*, LPCWSTR> kinds[] = {{"icon", MAKEINTRESOURCEW(14)},
                                                     {"dialog", MAKEINTRESOURCEW(5)},
                                                     {"rcdata", MAKEINTRESOURCEW(10)}};
    for (const auto& [label, type] : kinds) {
        std::vector<int> ids;
        // A kind the module lacks leaves the list empty and its label stands alone in the output.
        // The ids are sorted below so that the line does not depend on the order of the
        // enumeration.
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
    // Both callbacks get the same buffer, filled with a known letter and checked once after the
    // two calls, so the error does not tell which of them wrote.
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
        // The block pointer is cleared in a copy of the activation; the filter's own record keeps
        // its block, which later callbacks and destroyInstance still need.
        vdsdk::FilterActivation blockless = filter.activation();
        blockless.filter_data = nullptr;
        std::printf("init without a block: %d\n", d.initProc(&blockless, &filter.services()));
    }
}

// Reads the whole input into memory, because several runs or threads go over the same frames. Its
// length must be a whole number of frames: at 720x576 a frame is 720 * 576 * 4 = 1658880 bytes,
// and one byte more is an error. An empty file passes as zero frames; the render then starts and
// ends without a runProc call and the output is empty.
std::vector<uint8_t> readFrames(const Options& options)
{
    const size_t frameBytes = static_cast<size_t>(options.width) * options.height * 4;
    std::vector<uint8_t> bytes;
    FILE* input = std::fopen(options.input.c_str(), "rb");
    if (!input)
        throw vdhost::HostError{"cannot open " + options.input};
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, input)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(input);
    if (bytes.size() % frameBytes != 0)
        throw vdhost::HostError{"the input ends inside a frame"};
    return bytes;
}

void writeFrames(const Options& options, const std::vector<uint8_t>& bytes)
{
    FILE* output = std::fopen(options.output.c_str(), "wb");
    if (!output)
        throw vdhost::HostError{"cannot create " + options.output};
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), output) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // own result counts too, since buffered bytes may fail to reach the disk only at that point.
    if (std::fclose(output) != 0 || !written)
        throw vdhost::HostError{"cannot write " + options.output};
}

// One run over all input frames; the frames as the module delivered them.
std::vector<uint8_t> render(vdhost::LoadedFilter& filter, const Options& options,
                            const std::vector<uint8_t>& input)
{
    const size_t frameBytes = static_cast<size_t>(options.width) * options.height * 4;
    std::vector<uint8_t> output(input.size());
    filter.startRun(options.width, options.height);
    if (options.move)
        filter.moveInstance();
    int frames = 0;
    for (size_t at = 0; at < input.size(); at += frameBytes) {
        filter.runFrame(input.data() + at, output.data() + at);
        ++frames;
        // With --move the block changes its address right after the start and once more between
        // the second and third frame. A module that kept a pointer into its old block since
        // startProc or an earlier frame shows up here.
        if (options.move && frames == 2)
            filter.moveInstance();
    }
    filter.endRun();
    return output;
}

// Renders the same input as often as --runs says on one instance, each time with a full start and
// end. Every run rewrites the output file, so the last one remains. The time is reset by startRun,
// so the mean covers this run alone: 0.5 s over 25 frames prints 20.000 ms.
void runFrames(vdhost::LoadedFilter& filter, const Options& options)
{
    const std::vector<uint8_t> input = readFrames(options);
    const size_t frameBytes = static_cast<size_t>(options.width) * options.height * 4;
    for (int run = 0; run < options.runs; ++run) {
        writeFrames(options, render(filter, options, input));
        const size_t frames = input.size() / frameBytes;
        std::printf("frames: %zu\n", frames);
        if (options.time && frames > 0)
            std::printf("runProc: %.3f ms per frame\n",
                        1000.0 * filter.runSeconds() / static_cast<double>(frames));
    }
}

// Changes the state of the calling thread only, and just the registers named on the command line;
// without the options the thread keeps what it has.
void setFloatingPointState(const Options& options)
{
    if (options.setX87)
        vdhost::setX87Control(options.x87Control);
    if (options.setMxcsr)
        vdhost::setMxcsr(options.mxcsr);
}

// A thread of the host's own: runs `body` with the host's floating-point
// state and keeps what it threw.
struct HostThread {
    const Options* options = nullptr;
    std::function<void()> body;
    // Empty when the body ended normally. It is written on the thread itself, so read it after
    // join.
    std::string error;
    HANDLE handle = nullptr;

    static DWORD WINAPI entry(void* parameter)
    {
        auto* thread = static_cast<HostThread*>(parameter);
        // The floating-point state belongs to each thread, so what main set for itself does not
        // hold here and is set again before the body calls the module.
        setFloatingPointState(*thread->options);
        try {
            thread->body();
        } catch (const vdhost::HostError& e) {
            thread->error = e.message;
        }
        return 0;
    }
    void start()
    {
        // The new thread works on this very object through the pointer, so the object must neither
        // move nor die before join.
        handle = CreateThread(nullptr, 0, entry, this, 0, nullptr);
        if (!handle)
            throw vdhost::HostError{"cannot create a thread"};
    }
    void join()
    {
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
        handle = nullptr;
    }
};

// The whole life of an instance on each of N threads at once, from initProc
// to deinitProc; every thread must deliver the same frames.
void runParallel(vdhost::LoadedFilter& filter, const Options& options)
{
    const std::vector<uint8_t> input = readFrames(options);
    const size_t count = static_cast<size_t>(options.parallel);
    std::vector<std::vector<uint8_t>> outputs(count);
    // Sized once and never grown: the running threads hold pointers to these elements, and a
    // reallocation would leave them dangling. Each thread writes just its own element of
    // `outputs`, so no lock is needed.
    std::vector<HostThread> threads(count);
    // A manual-reset event, not yet set. The threads prepare their instance records and then wait
    // here, so that one SetEvent lets them all into initProc together, and a thread that arrives
    // later passes straight through.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (size_t i = 0; i < count; ++i) {
        threads[i].options = &options;
        // `i` is captured by value because the loop goes on changing it while the threads run; the
        // rest is shared by reference and outlives them thanks to the joins below.
        threads[i].body = [&, i] {
            vdhost::LoadedFilter instance(filter, vdhost::LoadedFilter::SameModule{});
            WaitForSingleObject(go, INFINITE);
            instance.createInstance();
            for (const std::string& config : options.configs)
                instance.callScriptText(config);
            for (int run = 0; run < options.runs; ++run) {
                std::vector<uint8_t> frames = render(instance, options, input);
                // The first run has nothing to compare with. Later ones must repeat it exactly,
                // which catches state that survives endProc and leaks into the next render.
                if (run > 0 && frames != outputs[i])
                    throw vdhost::HostError{"a second run gave other frames"};
                outputs[i] = std::move(frames);
            }
            instance.destroyInstance();
        };
        threads[i].start();
    }
    SetEvent(go);
    for (HostThread& thread : threads)
        thread.join();
    CloseHandle(go);
    for (size_t i = 0; i < count; ++i) {
        // A thread's error is looked at before its frames, since a failed thread may have left
        // none. Thread 0 comes first, so its frames are known to be complete by the time the
        // others are compared with them.
        if (!threads[i].error.empty())
            throw vdhost::HostError{"thread " + std::to_string(i) + ": " + threads[i].error};
        if (outputs[i] != outputs[0])
            throw vdhost::HostError{"thread " + std::to_string(i) +
                                    " delivered other frames than thread 0"};
    }
    writeFrames(options, outputs[0]);
    std::printf("parallel: %zu threads, equal frames\n", count);
}

// N instances at once on the host's thread: each made and started while the
// ones before it run, then each frame to every one in turn, then all ended
// and destroyed; every one must deliver the same frames.
void runInstances(vdhost::LoadedFilter& filter, const Options& options)
{
    const std::vector<uint8_t> input = readFrames(options);
    const size_t frameBytes = static_cast<size_t>(options.width) * options.height * 4;
    const size_t count = static_cast<size_t>(options.instances);
    std::vector<std::unique_ptr<vdhost::LoadedFilter>> instances;
    for (size_t i = 0; i < count; ++i) {
        instances.push_back(
            std::make_unique<vdhost::LoadedFilter>(filter, vdhost::LoadedFilter::SameModule{}));
        instances.back()->createInstance();
        for (const std::string& config : options.configs)
            instances.back()->callScriptText(config);
        instances.back()->startRun(options.width, options.height);
    }
    // Each frame of the others compared with instance 0's at once: the host
    // keeps little of its own, so that the module's memory runs out first.
    std::vector<uint8_t> output(input.size()), frame(frameBytes);
    for (size_t at = 0; at < input.size(); at += frameBytes) {
        instances[0]->runFrame(input.data() + at, output.data() + at);
        for (size_t i = 1; i < count; ++i) {
            instances[i]->runFrame(input.data() + at, frame.data());
            if (std::memcmp(frame.data(), output.data() + at, frameBytes) != 0)
                throw vdhost::HostError{"instance " + std::to_string(i) +
                                        " delivered other frames than instance 0"};
        }
    }
    for (auto& instance : instances)
        instance->endRun();
    instances.clear();
    writeFrames(options, output);
    std::printf("instances: %zu started at once, equal frames\n", count);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    int failures = 0;
    if (!options.temp.empty()) {
        // GetTempPath reads TMP before TEMP.
        SetEnvironmentVariableA("TMP", options.temp.c_str());
        SetEnvironmentVariableA("TEMP", options.temp.c_str());
    }
    setFloatingPointState(options);
    try {
        if (options.resources)
            printResources(options.module);
        vdhost::LoadedFilter filter(options.module);
        filter.setFrameLayout(options.layout);
        if (options.info)
            printInfo(filter);
        if (options.parallel) {
            if (options.input.empty())
                usage("--parallel needs IN and OUT");
            runParallel(filter, options);
            return 0;
        }
        if (options.instances) {
            if (options.input.empty())
                usage("--instances needs IN and OUT");
            runInstances(filter, options);
            return 0;
        }
        // The first instance stays until the host ends; the thread that made
        // it is gone before the main instance is made.
        std::unique_ptr<vdhost::LoadedFilter> first;
        if (options.firstOnThread) {
            first =
                std::make_unique<vdhost::LoadedFilter>(filter, vdhost::LoadedFilter::SameModule{});
            HostThread thread;
            thread.options = &options;
            thread.body = [&] { first->createInstance(); };
            thread.start();
            thread.join();
            if (!thread.error.empty())
                throw vdhost::HostError{"the first instance: " + thread.error};
        }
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
        if (!options.misuse.empty()) {
            if (!options.width)
                usage("--misuse needs --size");
            // Each case of the list on an instance of its own.
            size_t begin = 0;
            while (begin <= options.misuse.size()) {
                const size_t comma =
                    std::min(options.misuse.find(',', begin), options.misuse.size());
                const std::string name = options.misuse.substr(begin, comma - begin);
                begin = comma + 1;
                if (name.empty())
                    continue;
                std::printf("case: %s\n", name.c_str());
                if (!vdhost::runMisuse(filter, name, options.width, options.height))
                    usage(("unknown misuse case " + name).c_str());
                filter.destroyInstance();
                filter.createInstance();
                for (const std::string& config : options.configs)
                    filter.callScriptText(config);
            }
        } else if (!options.input.empty())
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
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vdhost: the host ran out of memory\n");
        return 1;
    }
    return failures ? 1 : 0;
}
