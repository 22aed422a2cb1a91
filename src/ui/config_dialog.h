#pragma once
// The settings dialog (template 104) with its three parameter pages and the
// Advanced dialog.
#include <windows.h>

class FilterInstance;

namespace ui {

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

// Runs the dialog modally over `parent` on the instance; answers kDialogOk or
// kDialogCancel (or -1 when the dialog could not be created).
int runConfigDialog(HINSTANCE module, HWND parent, FilterInstance& instance);

} // namespace ui
