// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

const PageItemTable kPage31Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage49Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage57Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage45Items = {nullptr, 0, 0, nullptr, nullptr, 0};
