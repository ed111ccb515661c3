// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

const PageItemTable kPage13Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage04Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage08Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage56Items = {nullptr, 0, 0, nullptr, nullptr, 0};
