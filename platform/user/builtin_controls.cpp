// The layer's built-in window classes: the dialog class and the standard controls. A class registered later
// under one of these names replaces the built-in one.
#include <mutex>

#include "cc_internal.h"
#include "user_internal.h"

void ctl_RegisterButton();
void ctl_RegisterStatic();
void ctl_RegisterEdit();
void ctl_RegisterLists();

void usr_RegisterStandardControls() {
  ctl_RegisterButton();
  ctl_RegisterStatic();
  ctl_RegisterEdit();
  ctl_RegisterLists();
}

void usr_EnsureBuiltins() {
  static std::once_flag once;
  std::call_once(once, [] {
    usr_RegisterBuiltinClass(u"#32770", DefDlgProcW, DLGWINDOWEXTRA);
    usr_RegisterStandardControls();
    cc_RegisterClasses();  // scroll bars and the common controls
  });
}
