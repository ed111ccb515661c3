// Placeholder of the picture class until it is built: it answers 0 to every message.
#include "ui/core/page_engine.h"

LONG_PTR pic_PictureClassProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
