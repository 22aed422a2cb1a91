// The settings dialog, its three parameter pages and the Advanced dialog.
//
// The main dialog works on the instance directly: check boxes, the algorithm
// list and presets change it at once; the strengths reach it only through OK,
// which reads the pages' edits. Each strength is a slider, an edit and an
// up-down control held in step by the page.
#include "ui/config_dialog.h"

#include "core/presets.h"
#include "filter/filter_instance.h"
#include "host/module_texts.h"
#include "ui/resource_ids.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

namespace ui {
namespace {

// One dialog is open at a time, so the page handles and guard flags are
// module-wide.
HINSTANCE dialogModule = nullptr;
// Filled by initMainDialog and cleared on WM_DESTROY, so they are valid only while the main dialog
// exists.
HWND pageVyr = nullptr;
HWND pageBilateral = nullptr;
HWND pageAuto = nullptr;

// A slider with its edit and arrows, and the flag that is set while the page
// moves the slider itself, so that the slider's own notifications do not
// write the edit back meanwhile.
struct SliderPair {
    // Control ids, which are unique only within one page; every use passes the page's window along
    // with the pair.
    int slider;
    int edit;
    int arrows;
    // Positions moved by Page Up, Page Down or a click beside the thumb; the arrow keys move by 1.
    int pageSize;
    // Distance between tick marks: 50 on the range 0 to 100 puts a mark in the middle.
    int tickFrequency;
    bool guard;
};

SliderPair temporalPair = {
    IDC_TEMPORAL_SLIDER, IDC_TEMPORAL_EDIT, IDC_TEMPORAL_ARROWS, 5, 5, false};
SliderPair spatialPair = {IDC_SPATIAL_SLIDER, IDC_SPATIAL_EDIT, IDC_SPATIAL_ARROWS, 5, 5, false};
// Has the same ids as spatialPair but belongs to the bilateral page. A separate object keeps the
// two guard flags apart.
SliderPair bilateralSpatialPair = {
    IDC_SPATIAL_SLIDER, IDC_SPATIAL_EDIT, IDC_SPATIAL_ARROWS, 5, 5, false};
SliderPair photometricPair = {
    IDC_PHOTOMETRIC_SLIDER, IDC_PHOTOMETRIC_EDIT, IDC_PHOTOMETRIC_ARROWS, 5, 5, false};
SliderPair strengthPair = {
    IDC_STRENGTH_SLIDER, IDC_STRENGTH_EDIT, IDC_STRENGTH_ARROWS, 10, 50, false};

// Upper end of every slider here. The temporal strength is stored four times as large, so its
// slider covers 0 to 400 in the instance.
constexpr int kStrengthMax = 100;
// Limits for the Advanced dialog's period edit; typing 0 or clearing the edit gives 1.
constexpr int kPeriodMin = 1;
constexpr int kPeriodMax = 300;

// Reads back the pointer that rememberInstance stored. It is null for messages that arrive before
// WM_INITDIALOG.
FilterInstance* instanceOf(HWND dialog)
{
    return reinterpret_cast<FilterInstance*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// The parameter is the instance pointer that was passed when the dialog was created. The dialog
// borrows it, so the instance must outlive the window.
FilterInstance* rememberInstance(HWND dialog, LPARAM parameter)
{
    SetWindowLongPtrW(dialog, GWLP_USERDATA, parameter);
    return reinterpret_cast<FilterInstance*>(parameter);
}

bool isChecked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void setChecked(HWND dialog, int id, bool checked)
{
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void enableControls(HWND dialog, std::initializer_list<int> ids, bool enabled)
{
    for (int id : ids)
        EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

// The edit's text as an unsigned number, 0 when it is none.
unsigned editNumber(HWND page, int edit)
{
    BOOL translated = FALSE;
    // An empty edit or a number too large for an unsigned int is not translated and so counts as
    // 0.
    const UINT value = GetDlgItemInt(page, edit, &translated, FALSE);
    return translated ? value : 0;
}

int sliderPosition(HWND page, int slider)
{
    return static_cast<int>(SendDlgItemMessageW(page, slider, TBM_GETPOS, 0, 0));
}

void moveSlider(HWND page, int slider, int position)
{
    SendDlgItemMessageW(page, slider, TBM_SETPOS, TRUE, position);
}

// --- keeping a pair in step -------------------------------------------------

void initPair(HWND page, SliderPair& pair, unsigned startValue)
{
    // The range is set before the text at the end, because writing the text raises EN_UPDATE, and
    // editUpdated then moves the slider within that range.
    SendDlgItemMessageW(page, pair.slider, TBM_SETRANGEMIN, TRUE, 0);
    SendDlgItemMessageW(page, pair.slider, TBM_SETRANGEMAX, TRUE, kStrengthMax);
    SendDlgItemMessageW(page, pair.slider, TBM_SETLINESIZE, 0, 1);
    SendDlgItemMessageW(page, pair.slider, TBM_SETPAGESIZE, 0, pair.pageSize);
    SendDlgItemMessageW(page, pair.slider, TBM_SETTICFREQ, pair.tickFrequency, 0);
    SendDlgItemMessageW(page, pair.arrows, UDM_SETRANGE32, 0, kStrengthMax);
    // Also places the slider, through EN_UPDATE and editUpdated. A start value of 150 is cut to
    // 100 on the same path, in both the edit and the slider.
    SetDlgItemInt(page, pair.edit, startValue, FALSE);
}

// The edit changed: limit it to the slider's range and move the slider.
void editUpdated(HWND page, SliderPair& pair)
{
    const unsigned value = editNumber(page, pair.edit);
    // Compared while still unsigned, so that a huge number such as 3000000000 becomes 100 and does
    // not turn negative in the cast.
    const int clamped = value > kStrengthMax ? kStrengthMax : static_cast<int>(value);
    // Writing the text raises EN_UPDATE again, inside this call. For a typed 250, the inner call
    // reads 100 and moves the slider there; back in the outer call the slider already stands at
    // 100 and nothing is left to do. An empty edit reads as 0 and is not rewritten here.
    if (static_cast<unsigned>(clamped) != value)
        SetDlgItemInt(page, pair.edit, static_cast<UINT>(clamped), FALSE);
    // Ends the round trip when the change came from the slider: sliderNotified wrote the edit, and
    // the slider is already at that position.
    if (sliderPosition(page, pair.slider) == clamped)
        return;
    // The move is a sent message, so the notifications the slider sends while handling it arrive
    // before the flag is cleared again.
    pair.guard = true;
    moveSlider(page, pair.slider, clamped);
    pair.guard = false;
}

// Any notification of the slider (also its drawing notifications, which a
// programmatic move produces): the edit follows the slider.
void sliderNotified(HWND page, SliderPair& pair)
{
    if (pair.guard)
        return;
    const int position = sliderPosition(page, pair.slider);
    // Rewriting an edit that already shows the position would only repaint
    // the slider again.
    BOOL translated = FALSE;
    const UINT shown = GetDlgItemInt(page, pair.edit, &translated, FALSE);
    // Both tests are needed: an empty edit also yields 0, which would look like a match while the
    // slider stands at 0.
    if (translated && shown == static_cast<UINT>(position))
        return;
    // Raises EN_UPDATE, but editUpdated finds the slider already in place and stops there.
    SetDlgItemInt(page, pair.edit, static_cast<UINT>(position), FALSE);
}

// Routes a page's WM_COMMAND and WM_NOTIFY to its pairs; true when handled.
bool keepInStep(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                std::initializer_list<SliderPair*> pairs)
{
    for (SliderPair* pair : pairs) {
        // For WM_COMMAND the low word is the control's id and the high word its notification code.
        // EN_UPDATE comes before the edit repaints, so an out-of-range number is replaced before
        // it is drawn.
        if (message == WM_COMMAND && LOWORD(wParam) == pair->edit && HIWORD(wParam) == EN_UPDATE) {
            editUpdated(page, *pair);
            return true;
        }
        // The message is tested first because lParam points to an NMHDR for WM_NOTIFY only; for
        // WM_COMMAND it holds a window handle.
        if (message == WM_NOTIFY &&
            reinterpret_cast<const NMHDR*>(lParam)->idFrom == static_cast<UINT_PTR>(pair->slider)) {
            sliderNotified(page, *pair);
            return false; // the slider's own notification keeps its default answer
        }
    }
    return false;
}

// --- pages ----------------------------------------------------------------------

void enableTemporalGroup(HWND page, bool enabled)
{
    enableControls(page, {IDC_TEMPORAL_SLIDER, IDC_TEMPORAL_ARROWS, IDC_TEMPORAL_EDIT}, enabled);
}

void enableSpatialGroup(HWND page, bool enabled)
{
    enableControls(page, {IDC_SPATIAL_SLIDER, IDC_SPATIAL_ARROWS, IDC_SPATIAL_EDIT}, enabled);
}

// Page of the temporal and spatial strengths. Its two check boxes write to the instance at once,
// while the numbers stay in the edits until storeStrengths reads them.
INT_PTR CALLBACK vyrPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        FilterInstance* instance = rememberInstance(page, lParam);
        initPair(page, spatialPair, static_cast<unsigned>(instance->spatialStrength));
        // The slider shows a quarter of the stored value and storeStrengths multiplies by 4. The
        // division drops the remainder: a stored 130 shows as 32 and becomes 128 after OK.
        initPair(page, temporalPair, static_cast<unsigned>(instance->temporalStrength / 4));
        setChecked(page, IDC_TEMPORAL_ENABLED, instance->temporalEnabled);
        setChecked(page, IDC_SPATIAL_ENABLED, instance->spatialEnabled);
        // Disabling a group leaves its number in the edit, so the strength is still stored on OK
        // and is there when the group is enabled again.
        enableTemporalGroup(page, instance->temporalEnabled);
        enableSpatialGroup(page, instance->spatialEnabled);
        return TRUE;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_TEMPORAL_ENABLED) {
            const bool on = isChecked(page, IDC_TEMPORAL_ENABLED);
            // Takes effect immediately; the Cancel branch of the main dialog does not put it back.
            instanceOf(page)->temporalEnabled = on;
            enableTemporalGroup(page, on);
            return TRUE;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_SPATIAL_ENABLED) {
            const bool on = isChecked(page, IDC_SPATIAL_ENABLED);
            instanceOf(page)->spatialEnabled = on;
            enableSpatialGroup(page, on);
            return TRUE;
        }
        return keepInStep(page, message, wParam, lParam, {&temporalPair, &spatialPair});
    case WM_NOTIFY: return keepInStep(page, message, wParam, lParam, {&temporalPair, &spatialPair});
    }
    return FALSE;
}

// Page of the bilateral strengths. It has no check boxes, so everything after the start is left to
// keepInStep.
INT_PTR CALLBACK bilateralPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        FilterInstance* instance = rememberInstance(page, lParam);
        initPair(page, bilateralSpatialPair, static_cast<unsigned>(instance->bilateralSpatial));
        initPair(page, photometricPair, static_cast<unsigned>(instance->bilateralPhotometric));
        return TRUE;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
        return keepInStep(page, message, wParam, lParam, {&bilateralSpatialPair, &photometricPair});
    }
    return FALSE;
}

// Page of the single strength for automatic mode, shown in place of a manual page while the
// instance is automatic.
INT_PTR CALLBACK autoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        FilterInstance* instance = rememberInstance(page, lParam);
        initPair(page, strengthPair, static_cast<unsigned>(instance->autoStrength));
        return TRUE;
    }
    case WM_COMMAND:
    case WM_NOTIFY: return keepInStep(page, message, wParam, lParam, {&strengthPair});
    }
    return FALSE;
}

// --- Advanced dialog ------------------------------------------------------------

INT_PTR CALLBACK advancedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Unlike the main dialog, this one changes the instance only in its OK branch, so Cancel
    // leaves these settings as they were.
    switch (message) {
    case WM_INITDIALOG: {
        FilterInstance* instance = rememberInstance(dialog, lParam);
        SendDlgItemMessageW(dialog, IDC_PERIOD_ARROWS, UDM_SETRANGE32, 0, kPeriodMax);
        SetDlgItemInt(dialog, IDC_PERIOD_EDIT, static_cast<UINT>(instance->estimationPeriod),
                      FALSE);
        // One setting is spread over two boxes: the full model checks this one, motion checks the
        // other, and any other value leaves both clear.
        CheckDlgButton(dialog, IDC_NOISE_MODEL,
                       instance->noiseModel == kNoiseModelFull ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_MOTION,
                       instance->noiseModel == kNoiseModelMotion ? BST_CHECKED : BST_UNCHECKED);
        // The list's index is the delay in frames: each frame is delivered
        // that many frames late, averaged with the frames up to it.
        static const wchar_t* const delays[] = {L"none", L"1 frame", L"2 frames", L"3 frames"};
        static_assert(sizeof(delays) / sizeof(delays[0]) == kMostMotionDelay + 1);
        for (const wchar_t* text : delays)
            SendDlgItemMessageW(dialog, IDC_MOTION_DELAY, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(text));
        // A stored delay outside the list would leave nothing selected; with four entries, 7
        // selects the last one, index 3.
        const int32_t delay = std::clamp(instance->motionDelay, 0, kMostMotionDelay);
        SendDlgItemMessageW(dialog, IDC_MOTION_DELAY, CB_SETCURSEL, static_cast<WPARAM>(delay), 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PERIOD_EDIT:
            if (HIWORD(wParam) == EN_UPDATE) {
                const unsigned value = editNumber(dialog, IDC_PERIOD_EDIT);
                // Limits the number as it is typed: 301 becomes 300, and 0 or an empty edit
                // becomes 1. Writing the text raises EN_UPDATE once more, but then the value is
                // already in range and nothing is written.
                unsigned limited = value;
                if (limited > kPeriodMax)
                    limited = kPeriodMax;
                if (limited < kPeriodMin)
                    limited = kPeriodMin;
                if (limited != value)
                    SetDlgItemInt(dialog, IDC_PERIOD_EDIT, limited, FALSE);
                return TRUE;
            }
            break;
        case IDOK:
            // Needs no limit of its own, because the EN_UPDATE branch has already corrected
            // whatever the edit shows, including the number set at the start.
            instanceOf(dialog)->estimationPeriod =
                static_cast<int32_t>(editNumber(dialog, IDC_PERIOD_EDIT));
            // Following motion takes the per-plane model with it.
            instanceOf(dialog)->noiseModel =
                IsDlgButtonChecked(dialog, IDC_MOTION) == BST_CHECKED        ? kNoiseModelMotion
                : IsDlgButtonChecked(dialog, IDC_NOISE_MODEL) == BST_CHECKED ? kNoiseModelFull
                                                                             : kNoiseModelLuma;
            {
                const LRESULT delay =
                    SendDlgItemMessageW(dialog, IDC_MOTION_DELAY, CB_GETCURSEL, 0, 0);
                // Without a selection the list answers CB_ERR, which is negative; the instance
                // then keeps its delay.
                if (delay >= 0 && delay <= kMostMotionDelay)
                    instanceOf(dialog)->motionDelay = static_cast<int32_t>(delay);
            }
            // The window goes after this procedure has returned, and the value becomes the result
            // of DialogBoxParamW.
            EndDialog(dialog, kDialogOk);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, kDialogCancel); return TRUE;
        }
        break;
    }
    return FALSE;
}

// --- main dialog ----------------------------------------------------------------

void showPage(HWND page, bool shown)
{
    ShowWindow(page, shown ? SW_SHOW : SW_HIDE);
}

// The page of the row's manual strengths.
HWND manualPage(const Algorithm& row)
{
    return row.manualPage == ManualPage::Bilateral ? pageBilateral : pageVyr;
}

// Brings the dialog in line with the instance's algorithm and automatic flag. It has to run after
// either of them changes and needs the page handles to be set.
void switchPage(HWND dialog, const FilterInstance& instance)
{
    const Algorithm& row = choiceAlgorithm(instance.algorithm);
    // The box is greyed for algorithms that do not restart at cuts, but its check mark and the
    // instance's setting stay.
    enableControls(dialog, {IDC_CAREFUL}, row.restartsAtCuts);
    // Automatic mode wins over the algorithm's own manual page.
    const HWND shown = instance.automatic ? pageAuto : manualPage(row);
    for (HWND page : {pageAuto, pageBilateral, pageVyr})
        showPage(page, page == shown);
}

// Two texts share the job and exactly one of them is visible. Callers that change the algorithm
// run this afterwards, so that the instance is asked about the new choice.
void updateGpuCaption(HWND dialog, const FilterInstance& instance)
{
    const bool available = instance.gpuAvailable();
    ShowWindow(GetDlgItem(dialog, IDC_GPU_AVAILABLE), available ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_GPU_UNAVAILABLE), available ? SW_HIDE : SW_SHOW);
    enableControls(dialog, {IDC_USE_GPU}, available);
}

// The pages sit 205 pixels down with the dialog font's usual metrics (13
// pixels per 8 vertical dialog units): 126 dialog units, mapped through this
// dialog's own font so that the pages stay between the check boxes and the
// Support group with any font size.
constexpr int kPageTopUnits = 126;

HWND createPage(HWND dialog, HINSTANCE module, int id, DLGPROC procedure, FilterInstance& instance)
{
    // The page's WM_INITDIALOG runs inside this call, before the caller has the handle. Page
    // procedures therefore work with their own window and not with the module-wide handles.
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(id), dialog, procedure,
                                   reinterpret_cast<LPARAM>(&instance));
    RECT offset = {0, kPageTopUnits, 0, kPageTopUnits};
    MapDialogRect(dialog, &offset);
    if (page)
        SetWindowPos(page, nullptr, 0, offset.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return page;
}

// Index of the chosen entry, or -1 when nothing is selected; callers check for that before using
// it.
int selectedItem(HWND dialog, int list)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, list, CB_GETCURSEL, 0, 0));
}

// The preset model chooses; the dialog shows what it chose.
void applyPresetInDialog(HWND dialog, FilterInstance& instance, int index)
{
    DialogStrengths strengths = DialogStrengths::shownFor(instance);
    selectPreset(instance, strengths, index);
    const Preset& preset = presets[index];
    // Selecting by message sends no CBN_SELCHANGE, so the handler of the algorithm list does not
    // run. The caption and the page have to be refreshed here.
    SendDlgItemMessageW(dialog, IDC_ALGORITHM, CB_SETCURSEL,
                        static_cast<WPARAM>(instance.algorithm), 0);
    updateGpuCaption(dialog, instance);
    setChecked(dialog, IDC_AUTOMATIC, instance.automatic);
    switchPage(dialog, instance);
    const Algorithm& row = choiceAlgorithm(preset.algorithm);
    if (row.restartsAtCuts)
        setChecked(dialog, IDC_CAREFUL, instance.carefulSceneChanges);
    // The rest sets the manual pages, which an automatic preset leaves as they stand.
    if (preset.automatic)
        return;
    if (row.manualPage == ManualPage::TemporalSpatial) {
        // Moves the slider without the pair's guard, so that its notifications make sliderNotified
        // write the edit. That matters because OK reads the edits and not the sliders. The
        // temporal number is on the slider's scale of 0 to 100.
        moveSlider(pageVyr, IDC_TEMPORAL_SLIDER, strengths.temporal);
        moveSlider(pageVyr, IDC_SPATIAL_SLIDER, strengths.spatial);
        setChecked(pageVyr, IDC_TEMPORAL_ENABLED, instance.temporalEnabled);
        setChecked(pageVyr, IDC_SPATIAL_ENABLED, instance.spatialEnabled);
        enableTemporalGroup(pageVyr, instance.temporalEnabled);
        enableSpatialGroup(pageVyr, instance.spatialEnabled);
    } else {
        moveSlider(pageBilateral, IDC_SPATIAL_SLIDER, strengths.bilateralSpatial);
        moveSlider(pageBilateral, IDC_PHOTOMETRIC_SLIDER, strengths.bilateralPhotometric);
    }
}

void initMainDialog(HWND dialog, FilterInstance& instance)
{
    const HINSTANCE module = dialogModule;
    setPresetChoices(instance.gpuOffer);

    // All three pages exist for the dialog's whole life. switchPage then merely shows one and
    // hides the others, and storeStrengths can read the edits of hidden pages too.
    pageAuto = createPage(dialog, module, IDD_PAGE_AUTO, autoPageProc, instance);
    pageBilateral = createPage(dialog, module, IDD_PAGE_BILATERAL, bilateralPageProc, instance);
    pageVyr = createPage(dialog, module, IDD_PAGE_VYR, vyrPageProc, instance);

    for (const Preset& preset : presets)
        SendDlgItemMessageW(dialog, IDC_PRESET, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(preset.name));
    // Shows the first preset without applying it, since no CBN_SELCHANGE follows; opening the
    // dialog leaves the settings alone.
    SendDlgItemMessageW(dialog, IDC_PRESET, CB_SETCURSEL, 0, 0);

    // The list's index is the value of `algorithm`.
    for (int32_t value = 0; value < choiceCount(); ++value)
        SendDlgItemMessageW(dialog, IDC_ALGORITHM, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(findChoice(value)->dialogName));
    SendDlgItemMessageW(dialog, IDC_ALGORITHM, CB_SETCURSEL,
                        static_cast<WPARAM>(instance.algorithm), 0);

    setChecked(dialog, IDC_USE_GPU, instance.useGPU);
    setChecked(dialog, IDC_CAREFUL, instance.carefulSceneChanges);
    setChecked(dialog, IDC_AUTOMATIC, instance.automatic);

    updateGpuCaption(dialog, instance);
    // Comes last, as it needs the pages made above; until then none of them has been chosen for
    // display.
    switchPage(dialog, instance);
}

// Copies the numbers of all three pages, shown or hidden, so values set on one page survive a
// switch to another algorithm or to automatic mode. The pages must still exist.
void storeStrengths(FilterInstance& instance)
{
    instance.spatialStrength = static_cast<int32_t>(editNumber(pageVyr, IDC_SPATIAL_EDIT));
    // Back to the stored scale: 37 in the edit becomes 148, which the page shows as 37 next time.
    instance.temporalStrength = static_cast<int32_t>(editNumber(pageVyr, IDC_TEMPORAL_EDIT)) * 4;
    instance.bilateralSpatial = static_cast<int32_t>(editNumber(pageBilateral, IDC_SPATIAL_EDIT));
    instance.bilateralPhotometric =
        static_cast<int32_t>(editNumber(pageBilateral, IDC_PHOTOMETRIC_EDIT));
    BOOL translated = FALSE;
    const int strength =
        static_cast<int>(GetDlgItemInt(pageAuto, IDC_STRENGTH_EDIT, &translated, TRUE));
    // Text that is not a number counts as 0, as in editNumber.
    instance.autoStrength = translated ? strength : 0;
}

// Opens a document or program through the shell; a failure (no browser, no
// mail program) is not reported.
void shellOpen(HWND dialog, const char* verb, const char* file, const char* parameters)
{
    // A null verb makes the shell use its default action for the link or document.
    ShellExecuteA(dialog, verb, file, parameters, nullptr, SW_SHOW);
}

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: initMainDialog(dialog, *rememberInstance(dialog, lParam)); return TRUE;

    // Colours the two graphics processor texts, green for available and dark red for unavailable.
    // Other static controls get FALSE and keep the default colours.
    case WM_CTLCOLORSTATIC: {
        const HWND control = reinterpret_cast<HWND>(lParam);
        COLORREF colour;
        if (control == GetDlgItem(dialog, IDC_GPU_AVAILABLE))
            colour = RGB(0, 128, 0);
        else if (control == GetDlgItem(dialog, IDC_GPU_UNAVAILABLE))
            colour = RGB(128, 0, 0);
        else
            return FALSE;
        const HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colour);
        // The text's own background must match the brush returned below, or the letters would
        // stand in boxes of another colour.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // For this message the brush is returned directly as the procedure's result. It is a
        // system brush, so it must not be deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }

    case WM_COMMAND: {
        FilterInstance* instance = instanceOf(dialog);
        // Commands can arrive while the controls are being created, before WM_INITDIALOG has
        // stored the instance.
        if (!instance)
            return FALSE;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        switch (id) {
        case IDC_PRESET:
            if (code == CBN_SELCHANGE) {
                const int index = selectedItem(dialog, IDC_PRESET);
                // Rejects the -1 of an empty selection before the index reaches the preset table.
                if (index >= 0 && index < kPresetCount)
                    applyPresetInDialog(dialog, *instance, index);
                return TRUE;
            }
            break;
        case IDC_ALGORITHM:
            if (code == CBN_SELCHANGE) {
                const int index = selectedItem(dialog, IDC_ALGORITHM);
                if (index < 0)
                    return TRUE;
                setChecked(dialog, IDC_USE_GPU, instance->useGPU);
                // Stored before the two refreshes below, which both work from the instance. The
                // index is used as it is because the list was filled in the order of the algorithm
                // values.
                instance->algorithm = index;
                updateGpuCaption(dialog, *instance);
                switchPage(dialog, *instance);
                return TRUE;
            }
            break;
        case IDC_USE_GPU:
            if (code == BN_CLICKED) {
                // Passes the current algorithm again, so the processor choice is the one thing
                // this click changes.
                instance->setAlgorithm(instance->algorithm, isChecked(dialog, IDC_USE_GPU));
                return TRUE;
            }
            break;
        case IDC_AUTOMATIC:
            if (code == BN_CLICKED) {
                instance->automatic = isChecked(dialog, IDC_AUTOMATIC);
                // The flag decides between the automatic page and a manual one, so the visible
                // page has to be chosen again.
                switchPage(dialog, *instance);
                return TRUE;
            }
            break;
        case IDC_CAREFUL:
            if (code == BN_CLICKED) {
                instance->carefulSceneChanges = isChecked(dialog, IDC_CAREFUL);
                return TRUE;
            }
            break;
        case IDC_ADVANCED:
            // Runs until the Advanced dialog closes. Its result is not needed, because its OK has
            // already written to the instance; those changes stay even if this dialog is then
            // cancelled.
            DialogBoxParamW(dialogModule, MAKEINTRESOURCEW(IDD_ADVANCED), dialog, advancedProc,
                            reinterpret_cast<LPARAM>(instance));
            return TRUE;
        case IDC_VIEW_LOG: {
            // Quoted: the temporary folder may contain spaces.
            char parameters[sizeof instance->logPath + 3];
            // The three bytes added to the buffer cover the two quotes and the terminator.
            std::snprintf(parameters, sizeof parameters, "\"%s\"", instance->logPath);
            shellOpen(dialog, "open", "notepad", parameters);
            return TRUE;
        }
        case IDC_WEB_PAGE: shellOpen(dialog, nullptr, kWebPage, nullptr); return TRUE;
        case IDC_EMAIL: shellOpen(dialog, nullptr, kSupportMailLink, nullptr); return TRUE;
        case IDOK:
            // The strengths have to be read while the pages still exist; WM_DESTROY clears their
            // handles.
            storeStrengths(*instance);
            EndDialog(dialog, kDialogOk);
            return TRUE;
        // Skips storeStrengths, so edited strengths are dropped. Check boxes and list choices are
        // already in the instance and are not undone here.
        case IDCANCEL: EndDialog(dialog, kDialogCancel); return TRUE;
        }
        break;
    }

    // The pages are child windows and go with the dialog, so their handles must not outlive it.
    case WM_DESTROY: pageVyr = pageBilateral = pageAuto = nullptr; break;
    }
    return FALSE;
}

} // namespace

int runConfigDialog(HINSTANCE module, HWND parent, FilterInstance& instance)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    // Registers the slider and up-down classes. A dialog whose template names an unregistered
    // class cannot be created.
    InitCommonControlsEx(&controls);
    // Set before the dialog opens, since initMainDialog needs it to load the pages and the
    // Advanced button uses it later.
    dialogModule = module;
    // Blocks until the dialog ends and returns the value given to EndDialog, or -1 when the dialog
    // could not be created.
    return static_cast<int>(DialogBoxParamW(module, MAKEINTRESOURCEW(IDD_MAIN), parent,
                                            mainDialogProc, reinterpret_cast<LPARAM>(&instance)));
}

} // namespace ui
