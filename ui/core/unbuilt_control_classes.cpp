// Placeholders of the control classes until they are built: the class handlers answer 0 to every message, lists
// take the plain entry height and the option states of a combo box are left as the last evaluation made them.
#include "ui/core/page_engine.h"

namespace {
constexpr UINT kPlainEntryHeight = 15;
}  // namespace

LONG_PTR ctl_ComboBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_ListBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_EditBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_RadioProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_CheckBoxProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_ScrollBarProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_SpinProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_ValueLabelProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_DescriptionProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_TrackbarProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_ValueIconProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR pic_PictureClassProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR ctl_StatusProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
UINT ctl_GetListEntryHeight(HWND, UINT) { return kPlainEntryHeight; }
int ctl_EvaluateOptionStates(ItemContext*, const PageItemRecord*) { return 1; }
