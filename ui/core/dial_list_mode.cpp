// The dial-list mode of a sheet from its model capabilities.
#include "ui/core/dial_list_mode.h"

#include "settings/system_utils.h"
#include "ui/core/uiu_values.h"

int pui_GetDialListMode(const SheetState* state, int* mode)
{
  if (state == nullptr || mode == nullptr) return 0;
  *mode = 0;
  if (uiu_HasModelFlag(state, CapBit(PUI_CAP_DIAL_LIST)) != 1) return 1;
  *mode = 1 + uiu_HasModelFlag(state, CapBit(PUI_CAP_DIAL_LIST_SECOND));
  return 1;
}
