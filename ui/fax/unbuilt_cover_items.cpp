// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

#if defined(MIREL_BUILD_FAX)
const PageItemTable kPage30Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage32Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage33Items = {nullptr, 0, 0, nullptr, nullptr, 0};
#endif
