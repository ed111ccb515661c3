// The whole Windows layer in one include, as driver code includes it.
#pragma once

#include "win/types.h"
#include "win/records.h"
#if __has_include("win/error.h")
#include "win/error.h"
#endif
#if __has_include("win/memory.h")
#include "win/memory.h"
#endif
#if __has_include("win/sync.h")
#include "win/sync.h"
#endif
#if __has_include("win/system.h")
#include "win/system.h"
#endif
#if __has_include("win/text.h")
#include "win/text.h"
#endif
#if __has_include("win/files.h")
#include "win/files.h"
#endif
#if __has_include("win/profile.h")
#include "win/profile.h"
#endif
#if __has_include("win/module.h")
#include "win/module.h"
#endif
#if __has_include("win/resource.h")
#include "win/resource.h"
#endif
#if __has_include("win/registry.h")
#include "win/registry.h"
#endif
#if __has_include("win/ktm.h")
#include "win/ktm.h"
#endif
#if __has_include("win/spooler.h")
#include "win/spooler.h"
#endif
#if __has_include("win/gdi.h")
#include "win/gdi.h"
#endif
#if __has_include("win/ddi_services.h")
#include "win/ddi.h"
#include "win/ddi_services.h"
#endif
#if __has_include("win/fonts.h")
#include "win/fonts.h"
#endif
#if __has_include("win/crypt.h")
#include "win/crypt.h"
#endif
#if __has_include("win/arithmetic.h")
#include "win/arithmetic.h"
#endif
#if __has_include("win/short_path.h")
#include "win/short_path.h"
#endif
#if __has_include("win/user.h")
#include "win/user.h"
#endif
#if __has_include("win/ui_driver.h")
#include "win/ui_driver.h"
#endif
