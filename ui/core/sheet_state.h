// The record of one open property sheet: what the sheet callback creates at the sheet's start and frees when
// it goes, and what the session, the page engine and the pages reach from their windows.
#pragma once

#include "settings/system_utils.h"
#include "win/types.h"

struct DriverContext;
struct PageRegistry;
struct WarningPair;
struct TrayTooltipRecord;
struct SummaryRecord;
struct FavoritesContext;

constexpr DWORD SHEET_HELP_PATH_CHARS = 260;
constexpr DWORD SHEET_PAPER_INFO_CHARS = 128;

// Sheet flags.
constexpr WORD SHEET_FLAGS_DEVICE = 0x12;
constexpr WORD SHEET_FLAGS_DOCUMENT = 0x21;
constexpr WORD SHEET_FLAGS_USER_DEFAULT = 0x11;  // document sheets opened with DM_USER_DEFAULT
constexpr WORD SHEET_FLAGS_FAX_SEND = 4;
constexpr WORD SHEET_FLAG_USER_DEFAULT_BIT = 0x10;

// A control background saved by the preview pictures (an off-screen picture node).
struct SavedBackground {
  LONG controlId;
  HDC memoryDc;
  HBITMAP bitmap;
  LONG flag1;
  LONG flag2;
  SavedBackground* next;
};

// Three list-view column widths of the recipient list (fax build).
struct ListColumnWidths {
  SHORT widths[3];
};

struct SheetState {
  WCHAR* printerName;                   // owned
  HANDLE printer;                       // not owned
  DWORD monitorAvailable;
  DriverContext* driver;                // owned
  DWORD applied;
  void* hostFunction;                   // pfnComPropSheet of the host
  HANDLE hostHandle;                    // hComPropSheet of the host
  HANDLE* pageHandles;                  // owned array
  DWORD mayEdit;
  void* fontSubstitution;
  void* userSizes;
  void* pictures[3];
  DWORD stampFontCount;
  void* stampFonts;                     // LOGFONTW array of the stamp page
  WCHAR* savedStampName;
  BYTE handlerWork[64];                 // working record of a page-specific item handler
  WarningPair* warnings;                // owned
  void* stampPreview[2];
  DWORD changeInProgress;
  WCHAR* portName;                      // owned
  WORD sheetFlags;                      // SHEET_FLAGS_*
  ModelCapabilities capabilities;
#if defined(MIREL_BUILD_FAX)
  DWORD faxSubDialogVisited;
  void* faxPreviewSavedProc;
  void* faxPreviewProc;
  WORD faxPageFlags;                    // sender field mask
#endif
  WCHAR* registryRoot;                  // owned
  void* marginDialog;
  SHORT displayUnit;                    // 0 metric, 1 U.S.
  SHORT localeUnit;
  DWORD skipValidation;
  WCHAR helpFile[SHEET_HELP_PATH_CHARS];
  DWORD sheetDone;
  DWORD startupCheckDone;
  PageRegistry* registry;               // owned
#if defined(MIREL_BUILD_PRINT)
  FavoritesContext* favorites;          // owned; filled by the favourites store
#endif
  DWORD currentPage;
  SavedBackground* pictureBuffers;      // owned list
  TrayTooltipRecord* trayTooltips;      // owned
  SHORT undoModeValue;
  SHORT pendingCaptionSetting;
  WCHAR** pageTitles;                   // owned, null-terminated
  HWND tooltipWindows[2];               // page kind 1, every other kind
  WCHAR paperInfo[SHEET_PAPER_INFO_CHARS];
  SummaryRecord* summary;               // owned
  ListColumnWidths* columnWidths;       // owned
#if defined(MIREL_BUILD_FAX)
  DWORD recipientFlagWasClear;
#endif
  DWORD authComponentPresent;
#if defined(MIREL_BUILD_FAX)
  void* faxList;                        // the initial recipient record of the fax pages
#endif
  DWORD posterWarningShown;
  LONG comResult;                       // CoInitialize at the start; negative: no CoUninitialize
#if defined(MIREL_BUILD_FAX)
  WORD faxRecipientEditState;           // sender prompt state 0, 1 or 2
#endif
  DWORD integrityLevel;                 // util_GetIntegrityLevel at creation
  DWORD editCommitRunning;              // an edit box's immediate commit is running (no second one inside)
  HWND editShowingControl;              // the edit box whose stored value the edit class is putting in it
  DWORD refusalShowing;                 // a field's refusal is on screen (ctl_RefuseField): no second one
  HFONT sampleFonts[2];                 // upright and italic sample fonts of a font page (sheet_SetSampleFonts);
                                        // the page deletes them (sheet_DeleteSampleFonts)
  DWORD customSizeWarningShown;         // the custom paper size dialog's size warning is on screen
  void* chosenEditItems;                // owned: the edit items run with a chosen EditSpec (chosen_edit_item.h)
#if defined(MIREL_BUILD_FAX)
  // The recipient details dialog: the box code (setting 1813) and code list (1816) last accepted, which a
  // refused text gives way to again.
  WCHAR faxAcceptedBoxCode[5];
  WCHAR faxAcceptedCodeList[60];
  // The fax page's destination (setting 1795) last accepted as an abbreviated code: the edit stores every
  // keystroke, so a refused code gives way to this text, not to the setting it has already reached.
  WCHAR faxAcceptedDestination[129];
#endif
};

// A new zero-filled sheet state with its integrity level; null when memory runs out.
[[nodiscard]] SheetState* sheet_CreateSheetState();
// Frees the state and what it owns (the page registry, the driver context after its forms database, the texts,
// the page-handle and title arrays, the column widths and the picture buffers), then clears *state. The
// warning pair, tray tooltips, summary record and favourites context are freed by their own units before (the sheet callback does it at DESTROY).
// 1, also for a null state; 0 for a null address.
int sheet_FreeSheetState(SheetState** state);
