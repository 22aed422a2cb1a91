// Drives the module's real configuration dialog with window messages from a
// second thread while the host's thread sits in the dialog's modal loop.
//
// Script lines (blank lines and lines starting with # are skipped):
//   wait CAPTION               wait for a dialog with this caption; later commands act on it
//   select ID INDEX            choose an item of a drop-down list (as the user does)
//   click ID                   click a button and wait for its handler
//   press ID                   click a button without waiting (one that opens a modal dialog)
//   type ID TEXT               replace an edit's text key by key (TEXT may be empty)
//   key ID up|down             an arrow key in an edit (its up-down control reacts)
//   settle                     let the dialog process and repaint
//   shot NAME                  screenshot of the current dialog (NAME.png in the shot folder)
//   expect-text ID TEXT        expect-slider ID N     expect-checked ID 0|1
//   expect-enabled ID 0|1      expect-visible ID 0|1  expect-list ID INDEX
//   expect-result N            the configuration callback's answer (checked at the end)
//   expect-window TEXT         a window of any program whose title contains TEXT appears
//                              (it is closed again)
// An ID is a control of the current dialog, or PAGE:ID for a control of
// parameter page 106, 107 or 108.
#include "host.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vdhost {
namespace {

struct Driver {
    DWORD hostThread = 0;
    HWND dialog = nullptr;
    std::string shotDir;
    std::vector<std::string> lines;
    int checks = 0;
    int failures = 0;
    int expectedResult = -1;
    bool aborted = false;

    void fail(const std::string& line, const std::string& why)
    {
        ++failures;
        std::printf("FAIL: %s: %s\n", line.c_str(), why.c_str());
        std::fflush(stdout);
    }
};

struct Search {
    DWORD thread;
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK findCaption(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t text[128];
    if (IsWindowVisible(window) && GetWindowTextW(window, text, 128) &&
        wcscmp(text, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND waitForDialog(DWORD thread, const std::string& caption)
{
    std::wstring wide(caption.begin(), caption.end());
    for (int i = 0; i < 200; ++i) {
        Search search = {thread, wide.c_str(), nullptr};
        EnumThreadWindows(thread, findCaption, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(50);
    }
    return nullptr;
}

struct TitleSearch {
    const wchar_t* part;
    HWND found;
};

BOOL CALLBACK findTitlePart(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<TitleSearch*>(parameter);
    wchar_t text[256];
    if (IsWindowVisible(window) && GetWindowTextW(window, text, 256) &&
        wcsstr(text, search->part)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A window of another program (the shell starts it); closed once found.
bool expectWindow(const std::string& part)
{
    std::wstring wide(part.begin(), part.end());
    for (int i = 0; i < 300; ++i) {
        TitleSearch search = {wide.c_str(), nullptr};
        EnumWindows(findTitlePart, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            PostMessageW(search.found, WM_CLOSE, 0, 0);
            return true;
        }
        Sleep(50);
    }
    return false;
}

struct PageSearch {
    int marker;
    HWND found;
};

BOOL CALLBACK findPage(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<PageSearch*>(parameter);
    wchar_t cls[16];
    if (GetClassNameW(window, cls, 16) && wcscmp(cls, L"#32770") == 0 &&
        GetDlgItem(window, search->marker)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Each page is told apart by a control that only it has.
HWND pageOf(HWND dialog, int page)
{
    const int marker = page == 106 ? 1016 : page == 107 ? 1031 : page == 108 ? 1034 : 0;
    if (!marker)
        return nullptr;
    PageSearch search = {marker, nullptr};
    EnumChildWindows(dialog, findPage, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND control(const Driver& driver, const std::string& reference)
{
    HWND parent = driver.dialog;
    std::string id = reference;
    const size_t colon = reference.find(':');
    if (colon != std::string::npos) {
        parent = pageOf(driver.dialog, std::stoi(reference.substr(0, colon)));
        id = reference.substr(colon + 1);
        if (!parent)
            return nullptr;
    }
    return GetDlgItem(parent, std::stoi(id));
}

std::string windowText(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

void settle()
{
    // The dialog's thread handles sent messages at once and paints when idle.
    Sleep(250);
}

void screenshot(Driver& driver, const std::string& name, const std::string& line)
{
    RECT r;
    GetWindowRect(driver.dialog, &r);
    const std::string base = driver.shotDir + "\\" + name;
    const std::string request = base + ".req";
    const std::string done = base + ".png";
    const std::string partial = base + ".part";
    DeleteFileA(done.c_str());
    {
        std::ofstream out(partial);
        out << (r.right - r.left) << ' ' << (r.bottom - r.top) << ' ' << r.left << ' ' << r.top
            << '\n';
    }
    // The watcher sees the request only once it is complete.
    MoveFileExA(partial.c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING);
    for (int i = 0; i < 300; ++i) {
        if (GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES)
            return;
        Sleep(50);
    }
    driver.fail(line, "no screenshot was taken (is the screenshot watcher running?)");
}

void runLine(Driver& driver, const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string a, b;
    in >> a;
    std::getline(in >> std::ws, b);

    if (command == "wait") {
        const std::string caption = line.substr(line.find(' ') + 1);
        driver.dialog = waitForDialog(driver.hostThread, caption);
        if (!driver.dialog) {
            driver.fail(line, "no such dialog appeared");
            driver.aborted = true;
        }
        settle();
        return;
    }
    if (command == "settle") {
        settle();
        return;
    }
    if (command == "expect-result") {
        driver.expectedResult = std::stoi(a);
        return;
    }
    if (command == "expect-window") {
        ++driver.checks;
        const std::string part = line.substr(line.find(' ') + 1);
        if (!expectWindow(part))
            driver.fail(line, "no such window appeared");
        return;
    }
    if (command == "shot") {
        settle();
        screenshot(driver, a, line);
        return;
    }
    if (!driver.dialog) {
        driver.fail(line, "no dialog");
        return;
    }
    HWND target = control(driver, a);
    if (!target) {
        driver.fail(line, "no control " + a);
        return;
    }
    HWND parent = GetParent(target);
    const int id = GetDlgCtrlID(target);

    if (command == "select") {
        SendMessageW(target, CB_SETCURSEL, std::stoi(b), 0);
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(target));
    } else if (command == "click") {
        SendMessageW(target, BM_CLICK, 0, 0);
    } else if (command == "press") {
        PostMessageW(target, BM_CLICK, 0, 0);
    } else if (command == "type") {
        // As a user does: select everything, then the first key replaces it.
        SendMessageW(target, EM_SETSEL, 0, -1);
        if (b.empty())
            SendMessageW(target, WM_CHAR, VK_BACK, 0);
        for (char c : b)
            SendMessageW(target, WM_CHAR, static_cast<WPARAM>(c), 0);
    } else if (command == "key") {
        const WPARAM key = b == "up" ? VK_UP : VK_DOWN;
        SendMessageW(target, WM_KEYDOWN, key, 0);
        SendMessageW(target, WM_KEYUP, key, 0xC0000000);
    } else if (command.rfind("expect-", 0) == 0) {
        ++driver.checks;
        std::string actual;
        if (command == "expect-text")
            actual = windowText(target);
        else if (command == "expect-slider")
            actual = std::to_string(SendMessageW(target, TBM_GETPOS, 0, 0));
        else if (command == "expect-checked")
            actual = std::to_string(SendMessageW(target, BM_GETCHECK, 0, 0) == BST_CHECKED);
        else if (command == "expect-enabled")
            actual = std::to_string(IsWindowEnabled(target) ? 1 : 0);
        else if (command == "expect-visible")
            actual = std::to_string(IsWindowVisible(target) ? 1 : 0);
        else if (command == "expect-list")
            actual = std::to_string(SendMessageW(target, CB_GETCURSEL, 0, 0));
        else {
            driver.fail(line, "unknown check");
            return;
        }
        if (actual != b)
            driver.fail(line, "found \"" + actual + "\"");
    } else {
        driver.fail(line, "unknown command");
    }
}

DWORD WINAPI driverThread(LPVOID parameter)
{
    auto* driver = static_cast<Driver*>(parameter);
    const DWORD started = GetTickCount();
    for (const std::string& line : driver->lines) {
        if (driver->aborted)
            break;
        runLine(*driver, line);
        if (std::getenv("VDHOST_TRACE"))
            std::fprintf(stderr, "%5lu ms: %s\n", GetTickCount() - started, line.c_str());
    }
    // Whatever the script did, leave no dialog open.
    if (driver->aborted || (driver->dialog && IsWindow(driver->dialog))) {
        Sleep(200);
        for (int i = 0; i < 3; ++i) {
            Search search = {driver->hostThread, L"Advanced", nullptr};
            EnumThreadWindows(driver->hostThread, findCaption, reinterpret_cast<LPARAM>(&search));
            if (!search.found) {
                search.caption = L"Vyr Denoiser 2.5";
                EnumThreadWindows(driver->hostThread, findCaption,
                                  reinterpret_cast<LPARAM>(&search));
            }
            if (!search.found)
                break;
            PostMessageW(search.found, WM_COMMAND, IDCANCEL, 0);
            Sleep(200);
        }
    }
    return 0;
}

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The editor's main window stands behind the dialog.
HWND createOwner()
{
    WNDCLASSW cls = {};
    cls.lpfnWndProc = ownerProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    cls.lpszClassName = L"vdhost";
    RegisterClassW(&cls);
    HWND owner = CreateWindowW(L"vdhost", L"vdhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 480,
                               560, nullptr, nullptr, cls.hInstance, nullptr);
    UpdateWindow(owner);
    return owner;
}

} // namespace

int runDialogScript(LoadedFilter& filter, const std::string& scriptPath, const std::string& shotDir)
{
    Driver driver;
    driver.hostThread = GetCurrentThreadId();
    driver.shotDir = shotDir;
    std::ifstream script(scriptPath);
    if (!script)
        throw HostError{"cannot read " + scriptPath};
    for (std::string line; std::getline(script, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        driver.lines.push_back(line);
    }
    std::printf("dialog: opening\n");
    std::fflush(stdout);
    HWND owner = createOwner();
    HANDLE thread = CreateThread(nullptr, 0, driverThread, &driver, 0, nullptr);
    if (!thread)
        throw HostError{"cannot start the dialog driver"};
    const int result = filter.configure(owner);
    // The driver may still send messages to this thread's windows while it
    // finishes, so keep them flowing while waiting for it.
    const DWORD deadline = GetTickCount() + 30000;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           GetTickCount() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    CloseHandle(thread);
    DestroyWindow(owner);
    std::printf("config result: %d\n", result);
    std::fflush(stdout);
    if (driver.expectedResult >= 0) {
        ++driver.checks;
        if (result != driver.expectedResult)
            driver.fail("expect-result",
                        "the configuration callback answered " + std::to_string(result));
    }
    std::printf("dialog checks: %d passed, %d failed\n", driver.checks - driver.failures,
                driver.failures);
    return driver.failures;
}

} // namespace vdhost
