// The print build's fax options page (page 52): its item table, the page's state rule and the phone-book button.
#include "ui/print/fax_options_page.h"

#include <iterator>
#include <utility>

#include "settings/process_services.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/setting_io.h"
#include "ui/pages/class_handler.h"
#include "ui/pages/job_type_dialogs.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Lays out a page of two radio groups and a check box, bound to settings 1803, 1860 and 1859, plus
// a phone-book button. The kItems rows tie each control to its setting and handler, and
// kPage52Items bundles them with the help map and the no-edit list. The last row has no control of
// its own: it carries dlg_Page52StateProc, which acts when the page becomes active. That handler
// copies the radios' enabled state to their captions, so the radios must be settled before it
// runs; it then sets two buttons from the stored settings.
constexpr WORD kEvalAll = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

constexpr SettingBinding k1803[] = {{1803, kEvalAll}};
constexpr SettingBinding k1860[] = {{1860, kEvalAll}};
constexpr SettingBinding k1859[] = {{1859, kEvalAll}};
constexpr LONG k1803Buttons[] = {6001, 6002, 6003, 6004};
// The count is written by hand and must match k1803Buttons: four ids, 6001 to 6004. Change both
// together, along with the kItems rows that share this group.
constexpr RadioGroupSpec k1803Group = {4, k1803Buttons};
constexpr LONG k1860Buttons[] = {6006, 6007, 6008};
constexpr RadioGroupSpec k1860Group = {3, k1860Buttons};
constexpr ButtonSpec kNoAction = {0, nullptr};

// Items 6000 and 6005 have no class handler: they give the group boxes their settings' names and states.
const PageItemRecord kItems[] = {
    {6000, 1, k1803, 0, nullptr, nullptr, 6000, PAGE_NONE, nullptr},
    {6001, 1, k1803, CTL_CLASS_RADIO, nullptr, &k1803Group, PAGE_NONE, PAGE_NONE, nullptr},
    {6002, 1, k1803, CTL_CLASS_RADIO, nullptr, &k1803Group, PAGE_NONE, PAGE_NONE, nullptr},
    {6003, 1, k1803, CTL_CLASS_RADIO, nullptr, &k1803Group, PAGE_NONE, PAGE_NONE, nullptr},
    {6004, 1, k1803, CTL_CLASS_RADIO, nullptr, &k1803Group, PAGE_NONE, PAGE_NONE, nullptr},
    {6005, 1, k1860, 0, nullptr, nullptr, 6005, PAGE_NONE, nullptr},
    {6006, 1, k1860, CTL_CLASS_RADIO, nullptr, &k1860Group, PAGE_NONE, PAGE_NONE, nullptr},
    {6007, 1, k1860, CTL_CLASS_RADIO, nullptr, &k1860Group, PAGE_NONE, PAGE_NONE, nullptr},
    {6008, 1, k1860, CTL_CLASS_RADIO, nullptr, &k1860Group, PAGE_NONE, PAGE_NONE, nullptr},
    {6009, 1, k1859, CTL_CLASS_CHECK_BOX, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_OPTIONS_CONTROL_PHONE_BOOK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_PhoneBookButtonProc, &kNoAction,
     PAGE_NONE, PAGE_NONE, &kKeepEnabled},
    {PAGE_NONE, 0, nullptr, 0, dlg_Page52StateProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
};

// A caption shares its help id with its radios, so 6000 to 6004 all lead to 16830. The {0, 0} pair
// closes the list.
constexpr HelpMapEntry kHelp[] = {{6000, 16830}, {6001, 16830}, {6002, 16830}, {6003, 16830}, {6004, 16830},
                                  {6005, 16831}, {6006, 16831}, {6007, 16831}, {6008, 16831}, {6009, 16832},
                                  {6010, 16850}, {1090, 1540},  {0, 0}};
constexpr LONG kNoEdit[] = {6000, 6001, 6002, 6003, 6004, 6005, 6006, 6007, 6008, 6009, 6010, PAGE_NONE};

// Shows the control, enabled only when asked.
void ShowEnabled(HWND page, LONG id, bool enabled)
{
  HWND control = GetDlgItem(page, id);
  if (control == nullptr) return;
  ShowWindow(control, SW_SHOW);
  // A disabled control is still shown, so it stays visible but dimmed.
  EnableWindow(control, enabled ? TRUE : FALSE);
}

}  // namespace

// Only kItems comes with a count, and it includes the state row. kHelp and kNoEdit are passed
// without a length, so keep their closing entries last.
const PageItemTable kPage52Items = {kItems, static_cast<DWORD>(std::size(kItems)), 9999, kHelp, kNoEdit, 0};

LONG_PTR dlg_Page52StateProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                             const void*)
{
  if (context == nullptr || ctl_NotifyCode(message, lParam) != PSN_SETACTIVE) return 0;
  // A group's caption names its choices: dimmed with them, as the model dims a fax job's choices for another job.
  for (const auto& [group, first] : {std::pair{6000L, 6001L}, std::pair{6005L, 6006L}}) {
    HWND caption = GetDlgItem(context->pageWindow, group);
    HWND choice = GetDlgItem(context->pageWindow, first);
    // The first radio stands for its whole group: if 6001 is disabled, caption 6000 is dimmed too.
    if (caption != nullptr && choice != nullptr) EnableWindow(caption, IsWindowEnabled(choice));
  }
  LONG faxKit = 0;
  // A failed read ends the work here, leaving both buttons as they were; the captions are already
  // done, as they need no setting.
  if (!ui_ReadSetting(context->settings, context->printerData, FAX_OPTIONS_SETTING_FAX_KIT, &faxKit)) return 0;
  ShowEnabled(context->pageWindow, FAX_OPTIONS_CONTROL_PHONE_BOOK, faxKit != 0);
  LONG jobType = 0;
  // If this read fails, the phone-book button keeps the state just set and only the defaults
  // button is left untouched.
  if (!ui_ReadSetting(context->settings, context->printerData, JOB_SETTING_TYPE, &jobType)) return 0;
  ShowEnabled(context->pageWindow, FAX_OPTIONS_CONTROL_DEFAULTS, jobType == FAX_OPTIONS_FAX_JOB);
  return 0;
}

LONG_PTR dlg_PhoneBookButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData)
{
  // Other messages go to the shared class handler; WM_COMMAND is dealt with entirely here and
  // never reaches it.
  if (message != WM_COMMAND) return dlg_RunClassHandler(context, message, wParam, lParam, item, classData);
  // The low word holds the control id and the high word the notification, so only a click on this
  // button passes.
  if (LOWORD(wParam) != FAX_OPTIONS_CONTROL_PHONE_BOOK || HIWORD(wParam) != BN_CLICKED) return 0;
  // The phone book lives with the optional outside service; without it the click changes nothing.
  WCHAR folder[FAX_OPTIONS_FOLDER_CHARS] = {};
  (void)sys_ExtSvcIsTarget(nullptr, folder);
  return 0;
}
