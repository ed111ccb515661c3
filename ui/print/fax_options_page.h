// The print build's fax options page (page 52, models of type 4): the fax choices 1803, 1860 and 1859, the
// restore-defaults button only for a fax job, and the phone-book button.
#pragma once

#include "ui/core/page_engine.h"
#include "win/types.h"

constexpr LONG FAX_OPTIONS_CONTROL_PHONE_BOOK = 6010;
constexpr LONG FAX_OPTIONS_CONTROL_DEFAULTS = 1090;
constexpr WORD FAX_OPTIONS_SETTING_FAX_KIT = 4125;
constexpr LONG FAX_OPTIONS_FAX_JOB = 5;
constexpr int FAX_OPTIONS_FOLDER_CHARS = 261;

// PSN_SETACTIVE: the phone-book button shown, enabled only with the fax kit; restore defaults shown, enabled
// only for a fax job. 0.
LONG_PTR dlg_Page52StateProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
// Button 6010: asks the optional outside service for the phone-book folder; without it nothing changes. 0 for
// WM_COMMAND, else the push-button class handler's answer.
LONG_PTR dlg_PhoneBookButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
