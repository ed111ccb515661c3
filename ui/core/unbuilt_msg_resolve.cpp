// Placeholder until the resolution front end is built: every change answers "error", nothing is written.
#include "ui/core/msg_resolve.h"

int msg_ResolveSettingChange(HWND, HANDLE, int, DriverContext*, void*, void*, WORD, WORD, const void*,
                             WORD** changedIds, ChangeSet*)
{
  if (changedIds != nullptr) *changedIds = nullptr;
  return MSG_RESOLVE_ERROR;
}
