// Declarations of the user-interface message services the constraint engine asks to show messages and
// write value records; their bodies are user-interface code.
#pragma once

#include "settings/constraint_engine.h"
#include "win/types.h"

struct UnitFlags;

// Poster-size message kinds (kind & 15 picks the text; 0x10 shows a warning with OK only).
constexpr int MSG_POSTER_TEXT_NAMED = 0;
constexpr int MSG_POSTER_TEXT_LIST = 2;
constexpr int MSG_POSTER_WARN_SPARE = 16;
constexpr int MSG_POSTER_WARN_SMALL = 17;
constexpr int MSG_POSTER_BUILD_SPARE = 18;
constexpr int MSG_POSTER_BUILD_SMALL = 19;
constexpr int MSG_NO_RESOURCE_STRING = -3;

// A changed setting handed to the poster texts; id 0 when there is none.
struct MsgChangedSetting {
  WORD id;
  const void* value;
};

extern "C" {
int msg_SetValueFromRecord(const ResolveContext* rc, const ValueRecord* record);
int msg_FormatSettingText(int flag, HMODULE resource, const ResolveContext* rc, WCHAR* text, WORD id,
                          const void* value, const UnitFlags* units);
int msg_BuildChangedSettingsText(WCHAR** text, HMODULE resource, const ResolveContext* rc, const WORD* ids,
                                 WORD count, int stringId, const UnitFlags* units);
int msg_BuildPosterSizeText(WCHAR** text, int kind, HMODULE resource, const ResolveContext* rc,
                            const MsgChangedSetting* changed, const WCHAR* name, const WCHAR* value,
                            const WORD* relatedIds, const UnitFlags* units);
int msg_ShowPosterSizeWarning(int kind, HWND owner, const ResolveContext* rc, const MsgChangedSetting* changed,
                              const WORD* relatedIds);
int msg_WarnAutoChanges(HWND owner, const ResolveContext* rc, const ChangeSet* set);
int msg_WarnConflict(HWND owner, const ResolveContext* rc, const ChangeRequest* request, const void* args,
                     const ChangeSet* set);
int msg_ConfirmConflictChanges(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                               const void* args, const ChangeSet* set);
int msg_ConfirmDependentChange(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                               const ChangeSet* set);
int msg_WarnConflictingSettings(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                                const ChangeSet* set);
int msg_WarnValueUnavailable(HWND owner, const ResolveContext* rc, const ChangeRequest* request,
                             const ChangeSet* set);
}

// The engine reaches the services only through this table, which the user-interface build installs with the
// addresses of the functions above. The settings code is also linked into the renderer, the data-access
// library and programs without a user interface; there no table is installed: nothing is shown (the calls
// answer as "no property-sheet state") and value records are written by the engine itself.
struct MsgServices {
  decltype(&msg_SetValueFromRecord) setValueFromRecord;
  decltype(&msg_FormatSettingText) formatSettingText;
  decltype(&msg_BuildChangedSettingsText) buildChangedSettingsText;
  decltype(&msg_BuildPosterSizeText) buildPosterSizeText;
  decltype(&msg_ShowPosterSizeWarning) showPosterSizeWarning;
  decltype(&msg_WarnAutoChanges) warnAutoChanges;
  decltype(&msg_WarnConflict) warnConflict;
  decltype(&msg_ConfirmConflictChanges) confirmConflictChanges;
  decltype(&msg_ConfirmDependentChange) confirmDependentChange;
  decltype(&msg_WarnConflictingSettings) warnConflictingSettings;
  decltype(&msg_WarnValueUnavailable) warnValueUnavailable;
};

// The table of every msg_* function above, for the build that defines them.
#define MSG_SERVICES_TABLE                                                                                    \
  MsgServices                                                                                                 \
  {                                                                                                           \
    &msg_SetValueFromRecord, &msg_FormatSettingText, &msg_BuildChangedSettingsText, &msg_BuildPosterSizeText, \
        &msg_ShowPosterSizeWarning, &msg_WarnAutoChanges, &msg_WarnConflict, &msg_ConfirmConflictChanges,     \
        &msg_ConfirmDependentChange, &msg_WarnConflictingSettings, &msg_WarnValueUnavailable                  \
  }

// Installs a table (copied; null removes it). Process-wide; set once at module attach.
void cst_SetMessageServices(const MsgServices* services);
// The installed table, or null.
const MsgServices* cst_GetMessageServices();
