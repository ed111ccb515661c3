// Print-time authentication: the outside authentication component asked for the user ID, account ID and
// password of a job, its reply stored into the job's settings, and the character-set texts it shows.
#pragma once

#include <string>

#include "win/shell.h"
#include "win/windows.h"

struct ModelDatabase;

// Class and interface of the outside authentication component.
inline constexpr CLSID kAuthComponentClsid = {
    0x819188F9, 0x17BB, 0x4FE8, {0x86, 0xE5, 0x02, 0xD3, 0x2F, 0xEB, 0x35, 0x2F}};
inline constexpr IID kAuthComponentIid = {
    0xC1354ADF, 0x18A4, 0x4653, {0x9F, 0x42, 0x7C, 0x71, 0x4C, 0x47, 0xAF, 0x87}};

// The component's interface as laid out in memory: the three methods every component has, two the driver never
// calls, then the field description (a field name and three NUL-terminated texts ended by a further NUL) and
// the prompt (the three field names in the same form; the reply goes to a buffer of the given size). A negative
// prompt answer means the user gave nothing.
struct AuthComponent;
struct AuthComponentVtbl {
  HRESULT (*QueryInterface)(AuthComponent* self, const IID* iid, void** object);
  ULONG (*AddRef)(AuthComponent* self);
  ULONG (*Release)(AuthComponent* self);
  HRESULT (*Reserved1)(AuthComponent* self);
  HRESULT (*Reserved2)(AuthComponent* self);
  HRESULT (*SetFieldDescription)(AuthComponent* self, const char* name, const char* description);
  HRESULT (*RunPrompt)(AuthComponent* self, HWND owner, const char* names, char* reply, LONG replyBytes);
};
struct AuthComponent {
  const AuthComponentVtbl* vtbl;
};

constexpr int AUTH_REPLY_BYTES = 1024;
constexpr int AUTH_ANSI_STRING_CHARS = 512;

// 1 when the three values were stored, else 0.
int ui_QueryAuthComponent(HWND owner, void* settings, void* printerData, ModelDatabase* reader);
// The reply's three items "name=value", each NUL-terminated, read within `replyBytes` (at most 1024): the
// values go to the user ID (5174), the account ID (5176) and the password (5175, always stored protected).
// An item without its terminator or "=", or a value longer than its field, stores nothing at all. 1 when all
// three were stored.
int ui_AuthStoreReply(const char* reply, int replyBytes, void* settings, void* printerData, ModelDatabase* reader);
// String 9266 followed by the first range list, "," when both are not empty, and the second range list made
// into "from-to" pairs. Lists are zero-terminated string ids. 1, 0 when a string is missing.
int ui_AuthBuildCharsetText(std::string* out, const UINT* singleByteIds, const UINT* doubleByteIds);
// The ANSI text of a resource string of at most 512 characters; false when it is missing.
bool ui_AuthLoadAnsiString(UINT id, std::string* out);

struct DriverContext;

// Whether the job may go on as far as authentication goes: nothing asked when setting 5203 is off or the
// prompt switch (5164 with AccountMode 0, else 5165) is 0; the outside component when 5186 asks for it and it
// is present. A job that needs the driver's own dialog stops (0): that dialog is not part of this module yet.
// 1 go on, 0 stop.
int ui_PromptPrintAuthentication(HANDLE printer, void* settings, void* printerData, DriverContext* context,
                                 int printFlag);
