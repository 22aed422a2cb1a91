/*
 * Fixes the binary layout of the records and callback signatures that a video filter module and
 * its host exchange. A module's init procedure receives a FilterModule and the FilterFunctions
 * table, through which it can register a FilterDefinition. The callbacks in that definition
 * receive a FilterActivation, which points back to the definition and on to the source and
 * destination bitmaps. Script access runs from script_obj through CScriptObject to a table of
 * ScriptFunctionDef, whose functions take CScriptValue arguments. Nothing here executes: member
 * order, member width and __cdecl are the contract, and a build whose layout differs stops at a
 * static_assert.
 */
#pragma once
// The editor's plug-in records at API version 8 (oldest compatible version 4),
// declared once for both editors: the 32-bit (x86) one and the 64-bit (x64)
// one, which compiles the same declarations for LLP64 (pointers and handles
// 8 bytes; int, long, DWORD and bool unchanged). Only what the module and the
// test host touch is named; everything else is kept as opaque padding of the
// right size. Every offset and size is pinned below for both architectures.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace vdsdk {

constexpr int kApiVersion = 8;
constexpr int kApiCompatibleVersion = 4;

// The callback types below need these names before the records are defined. FilterStateInfo,
// FilterVTbls, IFilterPreview and IScriptInterpreter stay incomplete in this header, so code that
// includes only it can pass their pointers along but not look behind them.
struct FilterDefinition;
struct FilterActivation;
struct FilterFunctions;
struct FilterModule;
struct FilterStateInfo;
struct FilterVTbls;
struct IFilterPreview;
struct IScriptInterpreter;

using FilterInitProc = int(__cdecl*)(FilterActivation*, const FilterFunctions*);
using FilterDeinitProc = void(__cdecl*)(FilterActivation*, const FilterFunctions*);
using FilterRunProc = int(__cdecl*)(const FilterActivation*, const FilterFunctions*);
using FilterParamProc = long(__cdecl*)(FilterActivation*, const FilterFunctions*);
using FilterConfigProc = int(__cdecl*)(FilterActivation*, const FilterFunctions*, HWND);
using FilterStringProc = void(__cdecl*)(const FilterActivation*, const FilterFunctions*, char*);
using FilterStartProc = int(__cdecl*)(FilterActivation*, const FilterFunctions*);
using FilterEndProc = int(__cdecl*)(FilterActivation*, const FilterFunctions*);
using FilterScriptStrProc = bool(__cdecl*)(FilterActivation*, const FilterFunctions*, char*, int);
using FilterStringProc2 = void(__cdecl*)(const FilterActivation*, const FilterFunctions*, char*,
                                         int);
using FilterSerialize = int(__cdecl*)(FilterActivation*, const FilterFunctions*, char*, int);
using FilterDeserialize = void(__cdecl*)(FilterActivation*, const FilterFunctions*, const char*,
                                         int);
using FilterCopy = void(__cdecl*)(FilterActivation*, const FilterFunctions*, void*);

using FilterModuleInitProc = int(__cdecl*)(FilterModule*, const FilterFunctions*, int* version,
                                           int* compatibleVersion);
using FilterModuleDeinitProc = void(__cdecl*)(FilterModule*, const FilterFunctions*);

// --- script interface -------------------------------------------------------

struct CScriptValue {
    // The tag is stored in a plain int, so it can hold a number without an enumerator here; a
    // switch over it needs a default case.
    enum Type : int { kVoid = 0, kInt = 1 };
    int type;
    void* object;
    // The tag decides which member is valid. Writing i sets only the low four bytes of the eight,
    // so reading l afterwards also picks up whatever the upper four held.
    union {
        int i;
        const char* s;
        // The 8-byte members set the array stride as well as the alignment. With only i and s the
        // x86 record would take 12 bytes, and argv[1] would be read at byte 12 instead of 16.
        int64_t l;
        double d;
    } u; // 8 bytes and 8-aligned in both layouts
};

using ScriptVoidFunction = void(__cdecl*)(IScriptInterpreter*, void* activation, CScriptValue* argv,
                                          int argc);

// A walk over the table must test arg_list for the end, since a null name also occurs in the
// middle, on the further entries of an overload. An arg_list of four characters describes three
// arguments, because the first one is the return type.
struct ScriptFunctionDef {
    void* func_ptr;       // a ScriptVoidFunction for the return type "0"
    const char* name;     // null in every entry after the first of an overload
    const char* arg_list; // return type, then one character per argument; null ends the table
};

// No entry count is stored, so func_list must point to a table that has its terminating entry.
struct CScriptObject {
    void* lookup;
    ScriptFunctionDef* func_list;
    void* obj_list;
};

// --- records ------------------------------------------------------------------

struct FilterModule {
    FilterModule* next;
    FilterModule* prev;
    HINSTANCE hInstModule;
    FilterModuleInitProc initProc;
    FilterModuleDeinitProc deinitProc;
};

// Several callbacks share one signature: initProc, startProc and endProc could trade places
// without a type error, and the host would then call the wrong one. The offset checks by name
// catch that. In a positional initializer the values must follow this order, and members left out
// at the end become null.
struct FilterDefinition {
    FilterDefinition* next;
    FilterDefinition* prev;
    FilterModule* module;
    const char* name;
    const char* desc;
    const char* maker;
    void* private_data;
    // On x64 this int ends at byte 60, and four bytes of padding bring initProc to 64. On x86 the
    // next member follows directly.
    int inst_data_size;
    FilterInitProc initProc;
    FilterDeinitProc deinitProc;
    // The const covers the activation record only. The pixels behind dst and the block behind
    // filter_data remain writable through it.
    FilterRunProc runProc;
    // The long it returns carries flags such as kFilterParamSwapBuffers, defined below.
    FilterParamProc paramProc;
    FilterConfigProc configProc;
    // The text buffer arrives without a length here; stringProc2 has the same parameters plus an
    // int.
    FilterStringProc stringProc;
    FilterStartProc startProc;
    FilterEndProc endProc;
    CScriptObject* script_obj;
    // Returns a one-byte C++ bool, not a four-byte BOOL, so both sides must agree on its size; the
    // checks below include sizeof(bool).
    FilterScriptStrProc fssProc;
    FilterStringProc2 stringProc2;
    FilterSerialize serializeProc;
    FilterDeserialize deserializeProc;
    FilterCopy copyProc;
};

// Entries are found by position, so a new one can only go at the end without moving the others. On
// x86 the __cdecl matters too: the caller removes the arguments, and a mismatch would leave the
// stack pointer wrong after the call.
struct FilterFunctions {
    // Keep the returned pointer, which has the type that removeFilter takes; nothing here promises
    // that it equals the one passed in.
    FilterDefinition*(__cdecl* addFilter)(FilterModule*, FilterDefinition*, int fd_len);
    void(__cdecl* removeFilter)(FilterDefinition*);
    bool(__cdecl* isFPUEnabled)();
    bool(__cdecl* isMMXEnabled)();
    void(__cdecl* InitVTables)(FilterVTbls*);
    // Both reporting services throw the host's own exception and do not return.
    void(__cdecl* ExceptOutOfMemory)();
    // Cleanup written after this call does not run, so release resources first. The variable
    // arguments are not converted to fit the format: a 64-bit value needs a 64-bit conversion
    // specifier.
    void(__cdecl* Except)(const char* format, ...);
    long(__cdecl* getCPUFlags)();
    long(__cdecl* getHostVersionInfo)(char* buffer, int length);
};

using Pixel32 = uint32_t;

// The host's bitmap class has virtual functions; the filter calls none of
// them, so the table pointer is only a slot here.
// pitch, modulo, size and offset are pointer-sized, depth, w and h 32-bit.
struct VFBitmap {
    // Declaring a virtual function in this struct would add a second table pointer and shift the
    // members.
    const void* vtable;
    Pixel32* data; // first pixel in memory: the bottom row of a bottom-up frame
    Pixel32* palette;
    int32_t depth;
    int32_t w;
    int32_t h;
    // Keep row arithmetic in ptrdiff_t. On x64 a pitch of -5120 passed through an unsigned 32-bit
    // variable becomes 4294962176 and moves almost 4 GiB forward instead of back.
    ptrdiff_t pitch; // signed
    ptrdiff_t modulo;
    ptrdiff_t size;
    ptrdiff_t offset;
    DWORD dwFlags;
    HDC hdc;
};

// Gives a callback both levels of state: filter leads to the definition and its private_data,
// while filter_data belongs to this instance. The latter is untyped, so each callback must cast it
// to the same type.
struct FilterActivation {
    FilterDefinition* filter;
    void* filter_data; // the per-instance block
    // Without kFilterParamSwapBuffers from paramProc, do not count on dst and src having separate
    // pixels: a write to dst may then change a source pixel that has not been read yet.
    VFBitmap* dst;
    VFBitmap* src;
    VFBitmap* reserved;
    VFBitmap* last;
    // The fields are unsigned, so a difference below zero wraps: 0 - 1 gives 4294967295. Together
    // they take 16 bytes, which puts pfsi at 48 + 16 = 64 on x64 without padding.
    unsigned long x1, y1, x2, y2;
    FilterStateInfo* pfsi;
    IFilterPreview* ifp;
};

// paramProc flag: source and destination are separate buffers.
constexpr long kFilterParamSwapBuffers = 1;

#if defined(_WIN32) && !defined(_WIN64)
// _WIN32 is also defined for 64-bit builds, hence the second condition. If a basic size is wrong
// here, the layout checks after it are likely to fail as a consequence, so start with this one.
static_assert(sizeof(bool) == 1 && sizeof(void*) == 4 && sizeof(long) == 4);

// 22 members of four bytes make 88. The size check catches a member appended at the end, which
// would leave the existing offsets unchanged.
static_assert(sizeof(FilterDefinition) == 88);
static_assert(offsetof(FilterDefinition, next) == 0);
static_assert(offsetof(FilterDefinition, prev) == 4);
static_assert(offsetof(FilterDefinition, module) == 8);
static_assert(offsetof(FilterDefinition, name) == 12);
static_assert(offsetof(FilterDefinition, desc) == 16);
static_assert(offsetof(FilterDefinition, maker) == 20);
static_assert(offsetof(FilterDefinition, private_data) == 24);
static_assert(offsetof(FilterDefinition, inst_data_size) == 28);
static_assert(offsetof(FilterDefinition, initProc) == 32);
static_assert(offsetof(FilterDefinition, deinitProc) == 36);
static_assert(offsetof(FilterDefinition, runProc) == 40);
static_assert(offsetof(FilterDefinition, paramProc) == 44);
static_assert(offsetof(FilterDefinition, configProc) == 48);
static_assert(offsetof(FilterDefinition, stringProc) == 52);
static_assert(offsetof(FilterDefinition, startProc) == 56);
static_assert(offsetof(FilterDefinition, endProc) == 60);
static_assert(offsetof(FilterDefinition, script_obj) == 64);
static_assert(offsetof(FilterDefinition, fssProc) == 68);
static_assert(offsetof(FilterDefinition, stringProc2) == 72);
static_assert(offsetof(FilterDefinition, serializeProc) == 76);
static_assert(offsetof(FilterDefinition, deserializeProc) == 80);
static_assert(offsetof(FilterDefinition, copyProc) == 84);

static_assert(sizeof(FilterModule) == 20);
static_assert(offsetof(FilterModule, next) == 0);
static_assert(offsetof(FilterModule, prev) == 4);
static_assert(offsetof(FilterModule, hInstModule) == 8);
static_assert(offsetof(FilterModule, initProc) == 12);
static_assert(offsetof(FilterModule, deinitProc) == 16);

static_assert(sizeof(FilterFunctions) == 36);
static_assert(offsetof(FilterFunctions, addFilter) == 0);
static_assert(offsetof(FilterFunctions, removeFilter) == 4);
static_assert(offsetof(FilterFunctions, isFPUEnabled) == 8);
static_assert(offsetof(FilterFunctions, isMMXEnabled) == 12);
static_assert(offsetof(FilterFunctions, InitVTables) == 16);
static_assert(offsetof(FilterFunctions, ExceptOutOfMemory) == 20);
static_assert(offsetof(FilterFunctions, Except) == 24);
static_assert(offsetof(FilterFunctions, getCPUFlags) == 28);
static_assert(offsetof(FilterFunctions, getHostVersionInfo) == 32);

static_assert(sizeof(FilterActivation) == 48);
static_assert(offsetof(FilterActivation, filter) == 0);
static_assert(offsetof(FilterActivation, filter_data) == 4);
static_assert(offsetof(FilterActivation, dst) == 8);
static_assert(offsetof(FilterActivation, src) == 12);
static_assert(offsetof(FilterActivation, reserved) == 16);
static_assert(offsetof(FilterActivation, last) == 20);
static_assert(offsetof(FilterActivation, x1) == 24);
static_assert(offsetof(FilterActivation, y1) == 28);
static_assert(offsetof(FilterActivation, x2) == 32);
static_assert(offsetof(FilterActivation, y2) == 36);
static_assert(offsetof(FilterActivation, pfsi) == 40);
static_assert(offsetof(FilterActivation, ifp) == 44);

// Every member is four bytes wide on x86, so 12 members give 48 with no padding.
static_assert(sizeof(VFBitmap) == 48);
static_assert(offsetof(VFBitmap, vtable) == 0);
static_assert(offsetof(VFBitmap, data) == 4);
static_assert(offsetof(VFBitmap, palette) == 8);
static_assert(offsetof(VFBitmap, depth) == 12);
static_assert(offsetof(VFBitmap, w) == 16);
static_assert(offsetof(VFBitmap, h) == 20);
static_assert(offsetof(VFBitmap, pitch) == 24);
static_assert(offsetof(VFBitmap, modulo) == 28);
static_assert(offsetof(VFBitmap, size) == 32);
static_assert(offsetof(VFBitmap, offset) == 36);
static_assert(offsetof(VFBitmap, dwFlags) == 40);
static_assert(offsetof(VFBitmap, hdc) == 44);

static_assert(sizeof(ScriptFunctionDef) == 12);
static_assert(offsetof(ScriptFunctionDef, func_ptr) == 0);
static_assert(offsetof(ScriptFunctionDef, name) == 4);
static_assert(offsetof(ScriptFunctionDef, arg_list) == 8);

static_assert(sizeof(CScriptObject) == 12);
static_assert(offsetof(CScriptObject, lookup) == 0);
static_assert(offsetof(CScriptObject, func_list) == 4);
static_assert(offsetof(CScriptObject, obj_list) == 8);

// 4 for the tag, 4 for the pointer and 8 for the union make 16.
static_assert(sizeof(CScriptValue) == 16 && alignof(CScriptValue) == 8);
static_assert(offsetof(CScriptValue, type) == 0);
static_assert(offsetof(CScriptValue, object) == 4);
static_assert(offsetof(CScriptValue, u) == 8);
#endif

#if defined(_WIN64)
// long and DWORD must stay at four bytes while pointers grow to eight; an eight-byte long would
// move the members after x1 in FilterActivation.
static_assert(sizeof(bool) == 1 && sizeof(void*) == 8 && sizeof(long) == 4 && sizeof(DWORD) == 4 &&
              sizeof(HWND) == 8);

// 22 slots of eight bytes make 176, with inst_data_size and its padding sharing one slot.
static_assert(sizeof(FilterDefinition) == 176);
static_assert(offsetof(FilterDefinition, next) == 0);
static_assert(offsetof(FilterDefinition, prev) == 8);
static_assert(offsetof(FilterDefinition, module) == 16);
static_assert(offsetof(FilterDefinition, name) == 24);
static_assert(offsetof(FilterDefinition, desc) == 32);
static_assert(offsetof(FilterDefinition, maker) == 40);
static_assert(offsetof(FilterDefinition, private_data) == 48);
static_assert(offsetof(FilterDefinition, inst_data_size) == 56);
static_assert(offsetof(FilterDefinition, initProc) == 64);
static_assert(offsetof(FilterDefinition, deinitProc) == 72);
static_assert(offsetof(FilterDefinition, runProc) == 80);
static_assert(offsetof(FilterDefinition, paramProc) == 88);
static_assert(offsetof(FilterDefinition, configProc) == 96);
static_assert(offsetof(FilterDefinition, stringProc) == 104);
static_assert(offsetof(FilterDefinition, startProc) == 112);
static_assert(offsetof(FilterDefinition, endProc) == 120);
static_assert(offsetof(FilterDefinition, script_obj) == 128);
static_assert(offsetof(FilterDefinition, fssProc) == 136);
static_assert(offsetof(FilterDefinition, stringProc2) == 144);
static_assert(offsetof(FilterDefinition, serializeProc) == 152);
static_assert(offsetof(FilterDefinition, deserializeProc) == 160);
static_assert(offsetof(FilterDefinition, copyProc) == 168);

static_assert(sizeof(FilterModule) == 40);
static_assert(offsetof(FilterModule, next) == 0);
static_assert(offsetof(FilterModule, prev) == 8);
static_assert(offsetof(FilterModule, hInstModule) == 16);
static_assert(offsetof(FilterModule, initProc) == 24);
static_assert(offsetof(FilterModule, deinitProc) == 32);

static_assert(sizeof(FilterFunctions) == 72);
static_assert(offsetof(FilterFunctions, addFilter) == 0);
static_assert(offsetof(FilterFunctions, removeFilter) == 8);
static_assert(offsetof(FilterFunctions, isFPUEnabled) == 16);
static_assert(offsetof(FilterFunctions, isMMXEnabled) == 24);
static_assert(offsetof(FilterFunctions, InitVTables) == 32);
static_assert(offsetof(FilterFunctions, ExceptOutOfMemory) == 40);
static_assert(offsetof(FilterFunctions, Except) == 48);
static_assert(offsetof(FilterFunctions, getCPUFlags) == 56);
static_assert(offsetof(FilterFunctions, getHostVersionInfo) == 64);

// Six pointers, four 32-bit coordinates and two more pointers: 48 + 16 + 16 = 80.
static_assert(sizeof(FilterActivation) == 80);
static_assert(offsetof(FilterActivation, filter) == 0);
static_assert(offsetof(FilterActivation, filter_data) == 8);
static_assert(offsetof(FilterActivation, dst) == 16);
static_assert(offsetof(FilterActivation, src) == 24);
static_assert(offsetof(FilterActivation, reserved) == 32);
static_assert(offsetof(FilterActivation, last) == 40);
static_assert(offsetof(FilterActivation, x1) == 48);
static_assert(offsetof(FilterActivation, y1) == 52);
static_assert(offsetof(FilterActivation, x2) == 56);
static_assert(offsetof(FilterActivation, y2) == 60);
static_assert(offsetof(FilterActivation, pfsi) == 64);
static_assert(offsetof(FilterActivation, ifp) == 72);

// Padding occurs twice: h ends at 36 and pitch starts at 40, then dwFlags ends at 76 and hdc
// starts at 80. Adding the eight bytes of hdc gives 88.
static_assert(sizeof(VFBitmap) == 88);
static_assert(offsetof(VFBitmap, vtable) == 0);
static_assert(offsetof(VFBitmap, data) == 8);
static_assert(offsetof(VFBitmap, palette) == 16);
static_assert(offsetof(VFBitmap, depth) == 24);
static_assert(offsetof(VFBitmap, w) == 28);
static_assert(offsetof(VFBitmap, h) == 32);
static_assert(offsetof(VFBitmap, pitch) == 40);
static_assert(offsetof(VFBitmap, modulo) == 48);
static_assert(offsetof(VFBitmap, size) == 56);
static_assert(offsetof(VFBitmap, offset) == 64);
static_assert(offsetof(VFBitmap, dwFlags) == 72);
static_assert(offsetof(VFBitmap, hdc) == 80);

static_assert(sizeof(ScriptFunctionDef) == 24);
static_assert(offsetof(ScriptFunctionDef, func_ptr) == 0);
static_assert(offsetof(ScriptFunctionDef, name) == 8);
static_assert(offsetof(ScriptFunctionDef, arg_list) == 16);

static_assert(sizeof(CScriptObject) == 24);
static_assert(offsetof(CScriptObject, lookup) == 0);
static_assert(offsetof(CScriptObject, func_list) == 8);
static_assert(offsetof(CScriptObject, obj_list) == 16);

// The tag needs four bytes of padding before the pointer here, so the union starts at 16 and the
// size is 24.
static_assert(sizeof(CScriptValue) == 24 && alignof(CScriptValue) == 8);
static_assert(offsetof(CScriptValue, type) == 0);
static_assert(offsetof(CScriptValue, object) == 8);
static_assert(offsetof(CScriptValue, u) == 16);
#endif

} // namespace vdsdk
