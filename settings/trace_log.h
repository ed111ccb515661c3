// Diagnostic trace log configured from "mirel.cfg" [LOG]: entry and exit lines, DEVMODE and setting dumps.
#pragma once

#include "win/records.h"
#include "win/types.h"

constexpr DWORD TRC_ON = 0x1;
constexpr DWORD TRC_INOUT = 0x2;
constexpr DWORD TRC_DEVMODE = 0x4;
constexpr DWORD TRC_DMFIELDS = 0x8;
constexpr DWORD TRC_PUBLIC_IDS = 0x10;
constexpr DWORD TRC_PRIVATE_IDS = 0x20;
constexpr DWORD TRC_CATEGORY_MASK = 0x1F0000;
constexpr DWORD TRC_DEBUGGER = 0x80000000u;

constexpr int TRC_MAX_LINE_CHARS = 513;   // characters before the line feed
constexpr int TRC_MAX_NAME_CHARS = 508;   // of an entry name or exit text
constexpr int TRC_MAX_EXTRA_IDS = 256;

// Category bits of the setting dumps.
constexpr DWORD TRC_CAT_PDEV_ENABLE = 0x10000;
constexpr DWORD TRC_CAT_PDEV_RESET = 0x20000;
constexpr DWORD TRC_CAT_UI_MERGE = 0x30000;
constexpr DWORD TRC_CAT_MERGE_NO_UI = 0x40000;
constexpr DWORD TRC_CAT_RENDER_A = 0x80000;
constexpr DWORD TRC_CAT_RENDER_B = 0x100000;

// Which DLL writes: it names the trace file.
enum class TraceDll { FaxUi, PrintUi, Renderer, DataAccess };
// Chooses the trace file name (the user-interface DLL of the fax build calls it at attach). The default is the
// build's own: renderer, data access, or the print user interface.
void trc_SetTraceDll(TraceDll dll);

int trc_LoadSettings();
int trc_ReloadSettings();
int trc_IsEnabled();
int trc_OpenFile();
int trc_CloseFile();
int trc_WriteLine(LPCWSTR line);
int trc_Printf(LPCWSTR format, ...);
int trc_TraceIn(LPCWSTR functionName);
int trc_TraceOut(LPCWSTR format, ...);
#if !defined(MIREL_BUILD_RENDER)
int trc_DumpPublicDevmode(LPCWSTR heading, const DEVMODEW* devmode);
int trc_DumpPrivateSetting(LPCWSTR heading, const DEVMODEW* devmode, WORD id);
int trc_DumpDmFields(LPCWSTR heading, const DEVMODEW* devmode);
#endif
int trc_DumpSettingValue(WORD id, void* settings, void* printerData);
int trc_DumpSettingValues(DWORD category, LPCWSTR heading, void* settings, void* printerData);

// For diagnostics and tests: the mask, the extra ids and the file path in use (empty until built).
DWORD trc_GetMask();
int trc_GetExtraIds(WORD* ids, int capacity);
int trc_GetFilePath(WCHAR* path, DWORD capacity);
// Forgets every piece of state, as a fresh process would have it (tests only).
void trc_ResetForTest();
