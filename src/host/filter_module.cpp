// The module entry points and the host callbacks: a thin layer between the
// editor's plug-in records and FilterInstance.
//
// No C++ exception may cross into the host. Every callback catches what the
// filter throws, brings the instance back into a state the host may go on
// with, leaves the catch block and only then hands the failure to the host's
// reporting services (which throw the host's own exception and do not return).
#include "core/script.h"
#include "filter/filter_instance.h"
#include "gl/exception.h"
#include "gl/glsl.h"
#include "host/filter_sdk.h"
#include "host/module_texts.h"
#include "platform/floating_point_scope.h"
#include "ui/config_dialog.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

using namespace vdsdk;

// A failure caught inside a callback, kept until the callback's own clean-up
// has run. All of the module's work in a callback runs in of(), in the
// module's floating-point environment; the caller's is back when of() returns
// (before anything is reported to the host).
struct Failure {
    enum Kind { None, OutOfMemory, Error };
    Kind kind = None;
    bool gpu = false; // raised by the GL layer
    char message[512] = {};

    template <class Body> static Failure of(Body&& body)
    {
        platform::FloatingPointScope floatingPoint;
        Failure failure;
        try {
            body();
        } catch (const std::bad_alloc&) {
            failure.kind = OutOfMemory;
        } catch (const GL::LimitExceeded& e) {
            failure.kind = Error;
            if (e.largest > 0)
                std::snprintf(failure.message, sizeof failure.message,
                              "this frame size needs a texture of %dx%d pixels, larger than the "
                              "GPU's largest of %dx%d",
                              e.width, e.height, e.largest, e.largest);
            else
                std::snprintf(failure.message, sizeof failure.message,
                              "the GPU's memory cannot hold what this frame size needs (an "
                              "image of %dx%d pixels did not fit)",
                              e.width, e.height);
            failure.gpu = true;
        } catch (const GL::Exception&) {
            failure.set("the graphics driver failed (OpenGL)");
            failure.gpu = true;
        } catch (const GLSL::Exception& e) {
            // Formatted in place: nothing here may throw again.
            failure.kind = Error;
            std::snprintf(failure.message, sizeof failure.message,
                          "a GPU program could not be built: %s", e.infoLog().c_str());
            failure.gpu = true;
        } catch (const std::exception& e) {
            failure.set(e.what());
        } catch (...) {
            failure.set(nullptr);
        }
        return failure;
    }

    void set(const char* what)
    {
        kind = Error;
        std::snprintf(message, sizeof message, "%s", what && *what ? what : "unexpected error");
    }

    explicit operator bool() const { return kind != None; }
};

// Hands a failure to the host. Called outside every catch block, after the
// instance is consistent again.
void report(const FilterFunctions* ff, const Failure& failure, const char* what,
            bool runningFrames = false)
{
    if (!ff)
        return;
    if (failure.kind == Failure::OutOfMemory) {
        if (ff->ExceptOutOfMemory)
            ff->ExceptOutOfMemory();
        return;
    }
    // While frames run the user can fall back to the CPU.
    const char* hint = failure.gpu && runningFrames
                           ? ". Switch off \"Use GPU\" in the filter's settings to run on the CPU"
                           : "";
    if (ff->Except)
        ff->Except("%s %s: %s%s", kFilterName, what, failure.message, hint);
}

HINSTANCE moduleInstance(const FilterActivation* fa)
{
    if (fa && fa->filter && fa->filter->module && fa->filter->module->hInstModule)
        return fa->filter->module->hInstModule;
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// The instance lives in the host's block. A constructed instance always holds
// a module handle, so a block that is still zero (or was cleared after a
// failed construction) holds none.
FilterInstance* instanceOf(const FilterActivation* fa)
{
    if (!fa || !fa->filter_data)
        return nullptr;
    auto* instance = static_cast<FilterInstance*>(fa->filter_data);
    return instance->moduleHandle ? instance : nullptr;
}

// The host hands bottom-up bitmaps whose data points at the bottom row; the
// filter sees the picture top row first, through a negative pitch.
FrameRef frameOf(const VFBitmap* bitmap)
{
    FrameRef frame;
    if (!bitmap)
        return frame;
    frame.width = bitmap->w;
    frame.height = bitmap->h;
    if (!bitmap->data)
        return frame;
    auto* first = reinterpret_cast<uint8_t*>(bitmap->data);
    const ptrdiff_t pitch = bitmap->pitch;
    if (frame.height > 0)
        first += pitch * (frame.height - 1);
    frame.pixels = first;
    frame.pitch = static_cast<int32_t>(-pitch);
    return frame;
}

FramePair framesOf(const FilterActivation* fa)
{
    return FramePair{frameOf(fa->src), frameOf(fa->dst)};
}

int __cdecl initProc(FilterActivation* fa, const FilterFunctions* ff)
{
    if (!fa || !fa->filter_data)
        return 0;
    void* block = fa->filter_data;
    const HINSTANCE module = moduleInstance(fa);
    const Failure failure = Failure::of([&] { new (block) FilterInstance(module); });
    if (!failure)
        return 0;
    // A constructor that throws has freed what it made; clear the block so
    // that a later deinit finds nothing to free.
    std::memset(block, 0, sizeof(FilterInstance));
    report(ff, failure, "could not create the filter instance");
    return 1;
}

void __cdecl deinitProc(FilterActivation* fa, const FilterFunctions*)
{
    FilterInstance* instance = instanceOf(fa);
    if (!instance)
        return;
    // Nothing may be reported from here; the block is cleared either way.
    (void)Failure::of([&] { instance->deinit(); });
    (void)Failure::of([&] { instance->~FilterInstance(); });
    std::memset(static_cast<void*>(instance), 0, sizeof(FilterInstance));
}

int __cdecl runProc(const FilterActivation* fa, const FilterFunctions* ff)
{
    FilterInstance* instance = instanceOf(fa);
    if (!instance)
        return 1;
    const FramePair frames = framesOf(fa);
    const Failure failure = Failure::of([&] { instance->runFrame(frames); });
    if (!failure)
        return 0;
    char what[64];
    std::snprintf(what, sizeof what, "failed on frame %ld",
                  static_cast<long>(instance->frameCounter));
    report(ff, failure, what, true);
    return 1;
}

long __cdecl paramProc(FilterActivation*, const FilterFunctions*)
{
    // Same format and size as the source, in a buffer of its own.
    return kFilterParamSwapBuffers;
}

int __cdecl configProc(FilterActivation* fa, const FilterFunctions*, HWND parent)
{
    FilterInstance* instance = instanceOf(fa);
    if (!instance)
        return 1;
    int result = 0;
    const Failure failure =
        Failure::of([&] { result = ui::runConfigDialog(moduleInstance(fa), parent, *instance); });
    if (failure) {
        // The host's reporting services are not for this callback; the user
        // is at the dialog, so tell them directly.
        const char* text =
            failure.kind == Failure::OutOfMemory ? "Out of memory." : failure.message;
        MessageBoxA(parent, text, kFilterName, MB_OK | MB_ICONERROR);
        return 1;
    }
    return result == ui::kDialogOk ? 0 : 1;
}

void __cdecl stringProc(const FilterActivation*, const FilterFunctions*, char*) {}

void __cdecl stringProc2(const FilterActivation*, const FilterFunctions*, char*, int) {}

int __cdecl startProc(FilterActivation* fa, const FilterFunctions* ff)
{
    FilterInstance* instance = instanceOf(fa);
    if (!instance)
        return 1;
    const FramePair frames = framesOf(fa);
    Failure failure = Failure::of([&] { instance->start(frames); });
    if (!failure)
        return 0;
    // start frees its run objects on failure; ending the run again makes
    // sure nothing of it is left before the host is told.
    (void)Failure::of([&] { instance->end(); });
    report(ff, failure, "could not start", true);
    return 1;
}

int __cdecl endProc(FilterActivation* fa, const FilterFunctions*)
{
    FilterInstance* instance = instanceOf(fa);
    if (!instance)
        return 0;
    // The host takes no report here; a failure while freeing is dropped.
    const Failure failure = Failure::of([&] { instance->end(); });
    return failure ? 1 : 0;
}

bool __cdecl fssProc(FilterActivation* fa, const FilterFunctions*, char* buffer, int length)
{
    FilterInstance* instance = instanceOf(fa);
    if (!instance || !buffer || length <= 0)
        return false;
    bool written = false;
    const Failure failure = Failure::of([&] { written = writeScript(*instance, buffer, length); });
    return !failure && written;
}

// Script functions: the host's interpreter passes the activation record and
// the integer arguments. The argument count is fixed by the signature.
int intArgument(const CScriptValue* argv, int argc, int index)
{
    return argv && index < argc ? argv[index].u.i : 0;
}

// The host's arguments as the command they stand for, in the one order the
// script commands read them (applyScriptCommand).
void runScriptCommand(void* activation, const CScriptValue* argv, int argc,
                      ScriptCommand::Kind kind)
{
    FilterInstance* instance = instanceOf(static_cast<FilterActivation*>(activation));
    if (!instance)
        return;
    ScriptCommand command;
    command.kind = kind;
    for (int i = 0; i < scriptArgumentCount(kind); ++i)
        command.arguments[i] = intArgument(argv, argc, i);
    (void)Failure::of([&] { applyScriptCommand(*instance, command); });
}

void __cdecl scriptConfigAuto(IScriptInterpreter*, void* activation, CScriptValue* argv, int argc)
{
    runScriptCommand(activation, argv, argc, ScriptCommand::Kind::Auto);
}

void __cdecl scriptConfigManual(IScriptInterpreter*, void* activation, CScriptValue* argv, int argc)
{
    runScriptCommand(activation, argv, argc, ScriptCommand::Kind::Manual);
}

void __cdecl scriptConfigAutoModel(IScriptInterpreter*, void* activation, CScriptValue* argv,
                                   int argc)
{
    runScriptCommand(activation, argv, argc, ScriptCommand::Kind::AutoModel);
}

void __cdecl scriptConfigAutoMotion(IScriptInterpreter*, void* activation, CScriptValue* argv,
                                    int argc)
{
    runScriptCommand(activation, argv, argc, ScriptCommand::Kind::AutoMotion);
}

void __cdecl scriptConfigAutoMotionDelay(IScriptInterpreter*, void* activation, CScriptValue* argv,
                                         int argc)
{
    runScriptCommand(activation, argv, argc, ScriptCommand::Kind::AutoMotionDelay);
}

// An entry without a name is an overload of the one before.
ScriptFunctionDef scriptFunctions[] = {
    {reinterpret_cast<void*>(&scriptConfigAuto), "ConfigAuto", "0iiii"},
    {reinterpret_cast<void*>(&scriptConfigManual), "ConfigManual", "0iiiii"},
    {reinterpret_cast<void*>(&scriptConfigAutoModel), "ConfigAutoModel", "0iiiii"},
    {reinterpret_cast<void*>(&scriptConfigAutoMotion), "ConfigAutoMotion", "0iiii"},
    {reinterpret_cast<void*>(&scriptConfigAutoMotionDelay), nullptr, "0iiiii"},
    {nullptr, nullptr, nullptr},
};

CScriptObject scriptObject = {nullptr, scriptFunctions, nullptr};

FilterDefinition filterDefinition = {
    nullptr,
    nullptr,
    nullptr,
    kFilterName,
    kFilterDescription,
    kFilterMaker,
    nullptr,
    sizeof(FilterInstance),
    initProc,
    deinitProc,
    runProc,
    paramProc,
    configProc,
    stringProc,
    startProc,
    endProc,
    &scriptObject,
    fssProc,
    stringProc2,
    nullptr,
    nullptr,
    nullptr,
};

// The definition as the host registered it (its own copy).
FilterDefinition* registeredDefinition = nullptr;

} // namespace

extern "C" int __cdecl VirtualdubFilterModuleInit2(FilterModule* module, const FilterFunctions* ff,
                                                   int& version, int& compatibleVersion)
{
    if (!ff || !ff->addFilter)
        return 1;
    registeredDefinition = ff->addFilter(module, &filterDefinition, sizeof(FilterDefinition));
    if (!registeredDefinition)
        return 1;
    version = kApiVersion;
    compatibleVersion = kApiCompatibleVersion;
    return 0;
}

extern "C" void __cdecl VirtualdubFilterModuleDeinit(FilterModule*, const FilterFunctions* ff)
{
    if (ff && ff->removeFilter && registeredDefinition)
        ff->removeFilter(registeredDefinition);
    registeredDefinition = nullptr;
}
