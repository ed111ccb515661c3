// USER calls of the Windows layer: message boxes and the active window. The layer is headless: a message box
// shows nothing, records what it would have shown and answers from a script that a test or the host sets.
#pragma once

#include "win/types.h"

// Buttons (the low four bits of the style).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button and modality.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
// Further options.
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x00020000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_RIGHT = 0x00080000;
constexpr UINT MB_SERVICE_NOTIFICATION = 0x00200000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The active window of the calling thread; null while the thread has none (no window is ever activated by
// the headless layer unless a host or test sets one with plat_SetActiveWindow).
WINBASEAPI HWND GetActiveWindow();
WINBASEAPI HWND plat_SetActiveWindow(HWND window);

// Records the box (owner, caption, text, style) and answers without waiting. The answer is, in this order:
// what the handler returns when one is set and it returns nonzero; the next scripted answer; else the
// unattended answer: IDCANCEL when the box has a Cancel button, IDOK for MB_OK, IDNO for MB_YESNO and IDABORT
// for MB_ABORTRETRYIGNORE. A null caption is recorded as "Error", a null text as empty. 0 for a style whose
// button bits name no box (with ERROR_INVALID_PARAMETER); such a box is not recorded.
WINBASEAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

// ---- Controls of the layer (no Windows counterpart) --------------------------------------------------------

// Answers for the next boxes, taken in order; replaces any script left. A null list clears the script.
WINBASEAPI void plat_SetMessageBoxScript(const int* answers, DWORD count);
// Called for every box before the script; a nonzero return is the answer. Null removes the handler.
using PLAT_MESSAGEBOX_HANDLER = int (*)(void* context, HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
WINBASEAPI void plat_SetMessageBoxHandler(PLAT_MESSAGEBOX_HANDLER handler, void* context);
// The number of boxes recorded since the last clear.
WINBASEAPI DWORD plat_GetMessageBoxCount();
// Copies box `index` (0 = first): caption and text truncated to their capacities (characters with the
// terminator; a null buffer is skipped), style, owner and the answer given. FALSE for an index beyond the record.
WINBASEAPI BOOL plat_GetMessageBox(DWORD index, LPWSTR caption, int captionCapacity, LPWSTR text, int textCapacity,
                                   UINT* style, HWND* owner, int* answer);
// Forgets the recorded boxes, the script and the handler.
WINBASEAPI void plat_ResetMessageBoxes();
