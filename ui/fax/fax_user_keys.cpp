// The user's registry keys of the fax lists.
#include "ui/fax/fax_user_keys.h"

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"

// Builds registry paths as the model's per-user root for a selector followed by a sub-key; both
// functions answer an empty string when a step fails, so callers must test for that first.
std::u16string fax_UserKeyPath(HWND window, WORD selector, const std::u16string& subkey)
{
  const SheetState* state = sheet_GetPageState(window);
  if (state == nullptr || state->driver == nullptr) return {};
  WCHAR* root = nullptr;
  if (mdb_GetUserRegistryPath(state->driver->model, selector, &root) != MDB_OK || root == nullptr) return {};
  std::u16string path(root);
  // The root is already copied, so its block can go.
  mdb_FreeBlock(root);
  return path + subkey;
}

std::u16string fax_UserKeyPathOfString(HWND window, WORD selector, UINT subkeyId)
{
  WCHAR subkey[UIU_DEFAULT_TEXT_CHARS] = {};
  if (uiu_LoadString(subkeyId, subkey, UIU_DEFAULT_TEXT_CHARS) <= 0) return {};
  return fax_UserKeyPath(window, selector, subkey);
}
