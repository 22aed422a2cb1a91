/*
 * Plays the host's side of the filter interface for tests: loads a module, hands it the service
 * table, and drives the one filter it registers. Control runs from the loading constructor to
 * createInstance(), then scripts or the dialog, startRun(), runFrame() for each frame, endRun()
 * and the destructor. Answers the host cannot accept become a HostError, while failures the module
 * reports through the service table end the process unless reports are being taken. The
 * registration and the reports are file-level, so they are shared by every LoadedFilter and only
 * one module can be driven at a time.
 */
#include "host.h"

#include "high_memory.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vdhost {
namespace {

using namespace vdsdk;

// The host keeps its own copy of each registered definition.
struct Registration {
    FilterDefinition definition;
    bool removed;
};
// There is a single slot: another registration overwrites the first, and the loading constructor
// rejects any count but one.
Registration registration = {};
int registrations = 0;

FilterDefinition* __cdecl addFilter(FilterModule* module, FilterDefinition* definition, int length)
{
    // A refused call is not counted, so a module that makes only such a call fails to load with
    // "registered 0 filters".
    if (!definition || length <= 0)
        return nullptr;
    ++registrations;
    // Cleared before the copy: when the module's structure is shorter than the host's, the members
    // it does not know stay zero, and the null tests on optional callbacks then read them as
    // absent.
    registration = {};
    std::memcpy(&registration.definition, definition,
                length < static_cast<int>(sizeof(FilterDefinition)) ? length
                                                                    : sizeof(FilterDefinition));
    registration.definition.module = module;
    registration.definition.next = registration.definition.prev = nullptr;
    // The module gets the address of the host's copy, not its own structure back; removeFilter()
    // recognises the filter by this address alone.
    return &registration.definition;
}

void __cdecl removeFilter(FilterDefinition* definition)
{
    if (definition == &registration.definition)
        registration.removed = true;
}

bool __cdecl yes()
{
    return true;
}
void __cdecl initVTables(FilterVTbls*) {}
long __cdecl cpuFlags()
{
    return 0;
}

long __cdecl hostVersion(char* buffer, int length)
{
    // snprintf cuts the name to the buffer and still terminates it: a length of 4 gives "vdh".
    if (buffer && length > 0)
        std::snprintf(buffer, static_cast<size_t>(length), "vdhost");
    return 0;
}

// The service callbacks are plain functions without a context argument, so where their reports go
// has to be file-level state.
bool takingReports = false;
std::string reports;

// The state of the host's thread in the callback running on it, if any.
thread_local const FloatingPointState* callerState = nullptr;

// Compares the reporting thread's state with the one noted for the callback running on it.
// callerState is thread-local, so a report from a thread the module started itself, or from
// outside a callback, is not checked.
void checkReportState()
{
    if (!callerState || floatingPointState() == *callerState)
        return;
    std::fprintf(stderr,
                 "vdhost: the filter reported a failure in its own floating-point state (%s), "
                 "not the host's (%s)\n",
                 describe(floatingPointState()).c_str(), describe(*callerState).c_str());
    std::fflush(stderr);
    // Exit code 4 tells a wrong floating-point state from a reported failure, which ends with 3.
    std::exit(4);
}

// The editor throws its own exception here; the test host ends the run
// unless it takes reports.
void __cdecl exceptOutOfMemory()
{
    // Checked before the report is taken, so a wrong state ends the run even in a test that
    // expects the failure.
    checkReportState();
    if (takingReports) {
        reports += "out of memory\n";
        return;
    }
    std::fprintf(stderr, "vdhost: the filter reported: out of memory\n");
    std::fflush(stderr);
    std::exit(3);
}

void __cdecl except(const char* format, ...)
{
    checkReportState();
    char message[2048];
    va_list arguments;
    va_start(arguments, format);
    // A message longer than 2047 characters is cut, not written past the buffer.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (takingReports) {
        reports += std::string(message) + "\n";
        return;
    }
    std::fprintf(stderr, "vdhost: the filter reported an error: %s\n", message);
    std::fflush(stderr);
    std::exit(3);
}

// The initialisers go by position and must follow the member order of FilterFunctions; yes() fills
// two neighbouring slots.
const FilterFunctions serviceTable = {
    addFilter,         removeFilter, yes,      yes,         initVTables,
    exceptOutOfMemory, except,       cpuFlags, hostVersion,
};

std::string trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    // The cast is needed because isspace() is undefined for negative values, which a plain char
    // above 127 may have.
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

} // namespace

void Reports::take(bool taking)
{
    // Switching either way drops what was collected, so call taken() before take(false).
    takingReports = taking;
    reports.clear();
}

std::string Reports::taken()
{
    std::string all;
    all.swap(reports);
    return all;
}

std::string describe(const FloatingPointState& state)
{
    char text[64];
    std::snprintf(text, sizeof text, "x87 control word 0x%04X, MXCSR 0x%04X", state.x87Control,
                  state.mxcsr);
    return text;
}

// Only the address is kept, so the state must outlive this object. The previous pointer is saved
// and put back by the destructor, which lets callbacks nest on one thread.
LoadedFilter::CallerState::CallerState(const FloatingPointState& state) : outer(callerState)
{
    callerState = &state;
}

LoadedFilter::CallerState::~CallerState()
{
    callerState = outer;
}

void LoadedFilter::checkState(const char* callback, const FloatingPointState& before)
{
    const FloatingPointState after = floatingPointState();
    if (after != before)
        throw HostError{std::string(callback) + " changed the thread's floating-point state from " +
                        describe(before) + " to " + describe(after)};
}

const FilterFunctions& LoadedFilter::services() const
{
    return serviceTable;
}

LoadedFilter::LoadedFilter(const std::string& modulePath)
{
    module_ = LoadLibraryA(modulePath.c_str());
    if (!module_)
        throw HostError{"cannot load " + modulePath + " (error " + std::to_string(GetLastError()) +
                        ")"};
    auto init = reinterpret_cast<FilterModuleInitProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "VirtualdubFilterModuleInit2")));
    moduleDeinit_ = reinterpret_cast<FilterModuleDeinitProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "VirtualdubFilterModuleDeinit")));
    if (!init || !moduleDeinit_)
        throw HostError{"the module does not export both entry points"};
    moduleRecord_.hInstModule = module_;
    moduleRecord_.initProc = init;
    moduleRecord_.deinitProc = moduleDeinit_;

    // Reset first so that the count covers only what this module's entry registers.
    registrations = 0;
    if (checked("the module entry", [&] {
            return init(&moduleRecord_, &serviceTable, &version_, &compatibleVersion_);
        }) != 0)
        throw HostError{"the module entry failed"};
    if (registrations != 1)
        throw HostError{"the module registered " + std::to_string(registrations) + " filters"};
    // Each side must reach the other: the module's version may not be older than the oldest the
    // host accepts, nor the oldest version the module accepts newer than the host's.
    if (version_ < kApiCompatibleVersion || compatibleVersion_ > kApiVersion)
        throw HostError{"incompatible API version " + std::to_string(version_) + "/" +
                        std::to_string(compatibleVersion_)};
    definition_ = &registration.definition;
    activation_.filter = definition_;
}

// Another instance of the filter in a module already loaded. The module handle and the exit entry
// are not taken over, and the object that loaded the module must outlive this one, since its
// destructor unloads the code of the callbacks.
LoadedFilter::LoadedFilter(const LoadedFilter& loaded, SameModule)
    : definition_(loaded.definition_), version_(loaded.version_),
      compatibleVersion_(loaded.compatibleVersion_), layout_(loaded.layout_)
{
    activation_.filter = definition_;
}

LoadedFilter::~LoadedFilter()
{
    // The order matters: deinitProc and the module exit are code in the library, so the instance
    // goes first, then the module exit, and the library is freed last.
    if (block_)
        destroyInstance();
    if (moduleDeinit_) {
        checked("the module exit", [&] { moduleDeinit_(&moduleRecord_, &serviceTable); });
        if (!registration.removed)
            std::fprintf(stderr, "vdhost: the module exit did not remove its filter\n");
    }
    if (module_)
        FreeLibrary(module_);
}

void LoadedFilter::placeBlock(void* block)
{
    // Both pointers change together, so the module never gets a block that the host has already
    // given up.
    block_ = block;
    activation_.filter_data = block;
}

void LoadedFilter::createInstance()
{
    if (definition_->inst_data_size <= 0)
        throw HostError{"the definition declares no instance block"};
    placeBlock(allocateHigh(static_cast<size_t>(definition_->inst_data_size)));
    if (!block_)
        throw HostError{"out of memory"};
    if (definition_->initProc && checked("initProc", [&] {
                                     return definition_->initProc(&activation_, &serviceTable);
                                 }) != 0) {
        // After a failed initProc the block is freed without calling deinitProc, and the null
        // pointer keeps the destructor from calling it later.
        freeHigh(block_);
        placeBlock(nullptr);
        throw HostError{"initProc failed"};
    }
}

void LoadedFilter::destroyInstance()
{
    if (definition_->deinitProc)
        checked("deinitProc", [&] { definition_->deinitProc(&activation_, &serviceTable); });
    freeHigh(block_);
    placeBlock(nullptr);
}

// Moves the instance by a plain byte copy, without telling the module. The new block is allocated
// while the old one still exists, so the address is sure to differ.
void LoadedFilter::moveInstance()
{
    const size_t size = static_cast<size_t>(definition_->inst_data_size);
    void* moved = allocateHigh(size);
    if (!moved)
        throw HostError{"out of memory"};
    std::memcpy(moved, block_, size);
    // Overwritten before it is freed, so that a pointer the module kept into the old block finds
    // garbage instead of values that still look right.
    std::memset(block_, 0xDD, size);
    freeHigh(block_);
    placeBlock(moved);
}

void LoadedFilter::callScript(const std::string& name, const std::vector<int>& arguments)
{
    const CScriptObject* object = definition_->script_obj;
    if (!object || !object->func_list)
        throw HostError{"the filter has no script functions"};
    // An entry without a name is an overload of the named one before it: the
    // call takes the first of them whose integers match.
    const char* current = nullptr;
    std::string signatures;
    // The list ends at the entry without an argument string, not at one without a name, which is
    // an overload.
    for (const ScriptFunctionDef* f = object->func_list; f->arg_list; ++f) {
        if (f->name)
            current = f->name;
        if (!current || name != current)
            continue;
        const std::string signature = f->arg_list;
        // A signature is '0' followed by one 'i' for each integer: two arguments match "0ii" and
        // nothing else. The size test comes first, so signature[0] exists when it is read.
        if (signature.size() != arguments.size() + 1 || signature[0] != '0' ||
            signature.find_first_not_of('i', 1) != std::string::npos) {
            signatures += (signatures.empty() ? "\"" : " or \"") + signature + "\"";
            continue;
        }
        std::vector<CScriptValue> argv(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i) {
            argv[i].type = CScriptValue::kInt;
            argv[i].u.i = arguments[i];
        }
        auto function = reinterpret_cast<ScriptVoidFunction>(f->func_ptr);
        checked(current, [&] {
            function(nullptr, &activation_, argv.data(), static_cast<int>(argv.size()));
        });
        return;
    }
    // Signatures were collected only from entries with the right name, so the function exists but
    // takes other arguments.
    if (!signatures.empty())
        throw HostError{name + " takes the arguments " + signatures};
    throw HostError{"no script function " + name};
}

void LoadedFilter::callScriptText(const std::string& text)
{
    std::string line = trimmed(text);
    if (!line.empty() && line.back() == ';')
        line = trimmed(line.substr(0, line.size() - 1));
    const size_t open = line.find('(');
    // An empty line has no parenthesis, so back() is reached only when there is text. With '('
    // found and ')' last, the length computed for the list below cannot drop under zero.
    if (open == std::string::npos || line.back() != ')')
        throw HostError{"not a script call: " + text};
    const std::string name = trimmed(line.substr(0, open));
    std::vector<int> arguments;
    // For "set(1, 2)" the size is 9 and open is 3, which leaves 4 characters: "1, 2".
    std::string list = line.substr(open + 1, line.size() - open - 2);
    size_t position = 0;
    // A blank list means no arguments. The position may equal the size so that a trailing comma,
    // as in "1,", yields an empty item and is refused.
    while (!trimmed(list).empty() && position <= list.size()) {
        size_t comma = list.find(',', position);
        const std::string item = trimmed(list.substr(
            position, comma == std::string::npos ? std::string::npos : comma - position));
        char* end = nullptr;
        const long value = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0')
            throw HostError{"not an integer argument: \"" + item + "\""};
        arguments.push_back(static_cast<int>(value));
        if (comma == std::string::npos)
            break;
        position = comma + 1;
    }
    callScript(name, arguments);
}

std::string LoadedFilter::scriptString()
{
    if (!definition_->fssProc)
        throw HostError{"the filter has no script string callback"};
    char buffer[4096];
    std::memset(buffer, 0, sizeof buffer);
    if (!checked("fssProc", [&] {
            return definition_->fssProc(&activation_, &serviceTable, buffer, sizeof buffer);
        }))
        throw HostError{"fssProc answered false"};
    // The buffer starts out zeroed, so this fails only when the module has overwritten all 4096
    // bytes without a terminator.
    if (!std::memchr(buffer, '\0', sizeof buffer))
        throw HostError{"fssProc left the text unterminated"};
    return buffer;
}

int LoadedFilter::configure(HWND parent)
{
    if (!definition_->configProc)
        throw HostError{"the filter has no configuration callback"};
    // The answer goes back to the caller as it is; no value counts as a failure here.
    return checked("configProc",
                   [&] { return definition_->configProc(&activation_, &serviceTable, parent); });
}

namespace {

void prepareBitmap(VFBitmap& bitmap, FrameBuffer& pixels, int width, int height,
                   const FrameLayout& layout, bool withPixels, uint32_t seed)
{
    pixels.make(width, height, layout, withPixels, seed);
    bitmap = {};
    bitmap.data = reinterpret_cast<Pixel32*>(pixels.data());
    bitmap.depth = 32;
    bitmap.w = width;
    bitmap.h = height;
    bitmap.pitch = pixels.pitch();
    // The step from the end of one row's pixels to the next row: a width of 100 with a pitch of
    // 408 gives 8.
    bitmap.modulo = pixels.pitch() - static_cast<ptrdiff_t>(width) * 4;
    // Computed in 64 bits because a 32-bit process can declare frames larger than ptrdiff_t holds:
    // a pitch of 131072 times 32768 rows is 4294967296, which is stored as 0 there.
    const int64_t size = static_cast<int64_t>(pixels.pitch()) * height;
    bitmap.size = size > PTRDIFF_MAX ? 0 : static_cast<ptrdiff_t>(size);
}

} // namespace

void LoadedFilter::prepareFrames(int width, int height, bool withPixels)
{
    // Different seeds for the source and the destination buffer.
    prepareBitmap(source_, sourcePixels_, width, height, layout_, withPixels, 1);
    prepareBitmap(destination_, destinationPixels_, width, height, layout_, withPixels, 2);
    activation_.src = &source_;
    activation_.dst = &destination_;
    activation_.last = nullptr;
    activation_.x1 = activation_.y1 = activation_.x2 = activation_.y2 = 0;
}

void LoadedFilter::startRun(int width, int height, bool withPixels)
{
    prepareFrames(width, height, withPixels);
    if (definition_->paramProc) {
        const long flags = checked(
            "paramProc", [&] { return definition_->paramProc(&activation_, &serviceTable); });
        // The answer must be exactly this flag; additional flags are refused as well.
        if (flags != kFilterParamSwapBuffers)
            throw HostError{"paramProc answered " + std::to_string(flags)};
    }
    // The destination buffer was already made for the requested size, so a filter that resizes
    // cannot be run.
    if (destination_.w != width || destination_.h != height)
        throw HostError{"paramProc changed the frame size"};
    if (callStart() != 0)
        throw HostError{"startProc failed"};
    // Set only after a successful start, so endRun() does nothing after a failed one.
    running_ = true;
    runSeconds_ = 0;
}

int LoadedFilter::callStart()
{
    // A filter may leave out startProc or endProc, which counts as success; runProc is called
    // without such a test and has to be there.
    if (!definition_->startProc)
        return 0;
    return checked("startProc",
                   [&] { return definition_->startProc(&activation_, &serviceTable); });
}

int LoadedFilter::callRun()
{
    return checked("runProc", [&] { return definition_->runProc(&activation_, &serviceTable); });
}

int LoadedFilter::callEnd()
{
    if (!definition_->endProc)
        return 0;
    return checked("endProc", [&] { return definition_->endProc(&activation_, &serviceTable); });
}

void LoadedFilter::runFrame(const uint8_t* in, uint8_t* out)
{
    sourcePixels_.write(in);
    LARGE_INTEGER start, end, frequency;
    // Only the callback is timed; copying the frame in and out stays outside the measurement.
    QueryPerformanceCounter(&start);
    const int result = callRun();
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    runSeconds_ += static_cast<double>(end.QuadPart - start.QuadPart) /
                   static_cast<double>(frequency.QuadPart);
    if (result != 0)
        throw HostError{"runProc failed"};
    destinationPixels_.read(out);
    // Checked after every frame, so the error comes with the frame that caused it.
    if (!sourcePixels_.paddingIntact() || !destinationPixels_.paddingIntact())
        throw HostError{"runProc wrote into the padding of a frame's rows"};
}

void LoadedFilter::endRun()
{
    if (!running_)
        return;
    // Cleared before the call, so a failing endProc is not called again by a second endRun().
    running_ = false;
    if (callEnd() != 0)
        throw HostError{"endProc failed"};
}

} // namespace vdhost
