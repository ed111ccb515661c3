// Placeholders of the control classes not built yet: push buttons and pictures answer 0 to every message.
#include "ui/core/page_engine.h"

LONG_PTR ctl_PushButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
LONG_PTR pic_PictureClassProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
