// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

const PageItemTable kPage00Items = {nullptr, 0, 0, nullptr, nullptr, 0};
