// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

const PageItemTable kPage14Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage28Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage29Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage39Items = {nullptr, 0, 0, nullptr, nullptr, 0};
