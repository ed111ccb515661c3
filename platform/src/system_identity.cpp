// Who runs: user and computer names, process and thread tokens with their integrity level, administrator
// rights, and the layer's Windows environment variables; with their seams.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "handles.h"
#include "win/error.h"
#include "win/system.h"
#include "win/text.h"

namespace {

// Kernel-handle kind of token objects (see handles.h: families pick their own from kHandleKindFirstFree).
constexpr DWORD kHandleKindToken = kHandleKindFirstFree + 8;
// The most sub-authorities a SID may hold; IsValidSid refuses a larger count, which bounds the
// length GetLengthSid can return at 8 + 4 * 15 = 68 bytes.
constexpr BYTE kMaxSubAuthorities = 15;
// Bytes of a SID before its sub-authorities: one for the revision, one for the count and six for
// the identifier authority.
constexpr DWORD kSidHeaderBytes = 8;
constexpr DWORD SE_GROUP_INTEGRITY_ENABLED = 0x00000040;
// Marks a thread without a token of its own. plat_SetThreadIntegrity folds each negative value
// into this one, so a single comparison in OpenThreadToken is enough.
constexpr LONG kNoThreadToken = -1;

// Pseudo handles are fixed values, not entries of the handle table, so the token functions compare
// against them directly. They are const rather than constexpr because reinterpret_cast is not
// allowed in a constant expression.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

constexpr char16_t kDefaultUser[] = u"user";
constexpr char16_t kDefaultComputer[] = u"MIRELPC";

// The process-wide answers that the plat_ functions change. g_identityLock guards every field; the
// administrator flag and the thread's integrity level are kept outside it.
struct Identity {
  std::u16string user = kDefaultUser;
  std::u16string computer = kDefaultComputer;
  bool failUser = false;
  bool failComputer = false;
  DWORD integrityRid = SECURITY_MANDATORY_MEDIUM_RID;
  bool failTokens = false;
  // Environment variables set by SetEnvironmentVariableW, by upper-case name; nullopt: deleted.
  std::map<std::u16string, std::optional<std::u16string>> environment;
};

std::mutex g_identityLock;
Identity g_identity;
// Atomic and separate from Identity, so plat_IsAdministrator can read it without taking
// g_identityLock.
std::atomic<bool> g_administrator{true};
// Each thread has its own value, so reading and writing it needs no lock, and a thread can only
// change its own token.
thread_local LONG t_threadRid = kNoThreadToken;

// A token is a snapshot: the level is fixed when the token is opened, and being const it can be
// read through any handle without a lock.
struct TokenObject : KernelObject {
  explicit TokenObject(DWORD rid) : KernelObject(kHandleKindToken), integrityRid(rid) {}
  const DWORD integrityRid;
};

// Returns FALSE so that a caller can set the last error and leave in one statement.
BOOL Fail(DWORD code)
{
  SetLastError(code);
  return FALSE;
}

// Counts UTF-16 units up to the terminator, surrogate halves separately. The pointer must not be
// null, so callers test for that first.
size_t Length(LPCWSTR s)
{
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Copies a name under the size protocol of GetUserName (countWithTerminator) or GetComputerName.
BOOL CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD size, bool countTerminator, DWORD tooSmall)
{
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Counts characters with the terminator. "MIRELPC" needs 8: a smaller buffer fails with *size =
  // 8, while success reports 7 for a computer name, which is counted without the terminator. For
  // the user name "user" both outcomes report 5.
  const auto needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return Fail(tooSmall);
  }
  // Copying needed characters takes the terminator along, since c_str() always ends in one.
  std::memcpy(buffer, name.c_str(), needed * sizeof(WCHAR));
  *size = countTerminator ? needed : needed - 1;
  return TRUE;
}

BOOL CopyNameA(const std::u16string& name, LPSTR buffer, LPDWORD size, bool countTerminator, DWORD tooSmall)
{
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // The length -1 makes the conversion include the terminator, so needed is a byte count that
  // already has room for it. It can exceed the number of UTF-16 units when the ANSI code page uses
  // several bytes for a character.
  const int needed = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (buffer == nullptr || *size < static_cast<DWORD>(needed)) {
    *size = static_cast<DWORD>(needed);
    return Fail(tooSmall);
  }
  WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, buffer, needed, nullptr, nullptr);
  *size = countTerminator ? static_cast<DWORD>(needed) : static_cast<DWORD>(needed - 1);
  return TRUE;
}

// Folds only a to z, without regard to locale. Reads and writes of variables both go through here,
// so "Path" and "PATH" share one entry, while names that differ in the case of other letters stay
// distinct.
std::u16string Upper(const std::u16string& s)
{
  std::u16string u = s;
  for (char16_t& c : u)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return u;
}

// The built-in value of a variable, from the current names; nullopt when there is none.
std::optional<std::u16string> DefaultVariable(const std::u16string& upper, const Identity& id)
{
  const std::u16string profile = u"C:\\Users\\" + id.user;
  struct Row {
    const char16_t* name;
    std::u16string value;
  };
  const Row rows[] = {
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"APPDATA", profile + u"\\AppData\\Roaming"},
      {u"COMMONPROGRAMFILES", u"C:\\Program Files\\Common Files"},
      {u"COMPUTERNAME", id.computer},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", u"\\Users\\" + id.user},
      {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
      {u"OS", u"Windows_NT"},
      {u"PROGRAMDATA", u"C:\\ProgramData"},
      {u"PROGRAMFILES", u"C:\\Program Files"},
      {u"PROGRAMFILES(X86)", u"C:\\Program Files (x86)"},
      {u"PUBLIC", u"C:\\Users\\Public"},
      {u"SYSTEMDRIVE", u"C:"},
      {u"SYSTEMROOT", u"C:\\Windows"},
      {u"TEMP", profile + u"\\AppData\\Local\\Temp"},
      {u"TMP", profile + u"\\AppData\\Local\\Temp"},
      {u"USERNAME", id.user},
      {u"USERPROFILE", profile},
      {u"WINDIR", u"C:\\Windows"},
  };
  for (const Row& r : rows)
    if (upper == r.name) return r.value;
  return std::nullopt;
}

// Looks at the variables that were set before falling back to the built-in ones. It takes
// g_identityLock itself, and that mutex is not recursive, so a caller must not hold it.
std::optional<std::u16string> Variable(const std::u16string& name)
{
  const std::u16string upper = Upper(name);
  std::lock_guard<std::mutex> guard(g_identityLock);
  auto it = g_identity.environment.find(upper);
  // A stored nullopt is returned as it is, so a deleted variable stays hidden instead of showing
  // its built-in value again.
  if (it != g_identity.environment.end()) return it->second;
  return DefaultVariable(upper, g_identity);
}

}  // namespace

// ---- names ----

WINBASEAPI BOOL GetUserNameW(LPWSTR buffer, LPDWORD size)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  if (g_identity.failUser) return Fail(ERROR_NO_SUCH_LOGON_SESSION);
  // The copy happens under the lock because CopyName reads the stored string by reference, and
  // plat_SetUserName could replace it meanwhile.
  return CopyName(g_identity.user, buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}

WINBASEAPI BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  if (g_identity.failUser) return Fail(ERROR_NO_SUCH_LOGON_SESSION);
  return CopyNameA(g_identity.user, buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}

WINBASEAPI BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  if (g_identity.failComputer) return Fail(ERROR_NOT_SUPPORTED);
  return CopyName(g_identity.computer, buffer, size, false, ERROR_BUFFER_OVERFLOW);
}

WINBASEAPI BOOL GetComputerNameA(LPSTR buffer, LPDWORD size)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  if (g_identity.failComputer) return Fail(ERROR_NOT_SUPPORTED);
  return CopyNameA(g_identity.computer, buffer, size, false, ERROR_BUFFER_OVERFLOW);
}

WINBASEAPI void plat_SetUserName(LPCWSTR name)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  // Null restores the default name. The built-in variables that contain the user name change with
  // it, unless they were set or deleted explicitly.
  g_identity.user = name != nullptr ? std::u16string(name, Length(name)) : std::u16string(kDefaultUser);
}

WINBASEAPI void plat_SetComputerName(LPCWSTR name)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  g_identity.computer = name != nullptr ? std::u16string(name, Length(name)) : std::u16string(kDefaultComputer);
}

WINBASEAPI void plat_FailUserName(BOOL fail)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  g_identity.failUser = fail != FALSE;
}

WINBASEAPI void plat_FailComputerName(BOOL fail)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  g_identity.failComputer = fail != FALSE;
}

// ---- tokens ----

WINBASEAPI HANDLE GetCurrentProcess()
{
  return kCurrentProcess;
}

WINBASEAPI HANDLE GetCurrentThread()
{
  return kCurrentThread;
}

// Accepts only the pseudo handle of the current process. The output is cleared before the other
// checks, so a failed call with a valid output pointer leaves a null handle. The requested access
// is not looked at.
WINBASEAPI BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
  if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  if (process != kCurrentProcess) return Fail(ERROR_INVALID_HANDLE);
  DWORD rid = 0;
  {
    std::lock_guard<std::mutex> guard(g_identityLock);
    if (g_identity.failTokens) return Fail(ERROR_ACCESS_DENIED);
    // Taken under the lock, which ends before the token is created and added to the handle table.
    // A later plat_SetIntegrityLevel therefore affects only tokens opened after it.
    rid = g_identity.integrityRid;
  }
  *token = hdl_Add(std::make_shared<TokenObject>(rid));
  return TRUE;
}

WINBASEAPI BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token)
{
  if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  if (thread != kCurrentThread) return Fail(ERROR_INVALID_HANDLE);
  {
    std::lock_guard<std::mutex> guard(g_identityLock);
    if (g_identity.failTokens) return Fail(ERROR_ACCESS_DENIED);
  }
  // Checked after the failure switch, so a simulated failure reports ERROR_ACCESS_DENIED even on a
  // thread that has no token. ERROR_NO_TOKEN is the usual sign for callers to try the process
  // token instead.
  if (t_threadRid == kNoThreadToken) return Fail(ERROR_NO_TOKEN);
  *token = hdl_Add(std::make_shared<TokenObject>(static_cast<DWORD>(t_threadRid)));
  return TRUE;
}

WINBASEAPI BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                                    PDWORD returnLength)
{
  auto t = hdl_GetAs<TokenObject>(token, kHandleKindToken);
  if (t == nullptr) return FALSE;  // hdl_Get set ERROR_INVALID_HANDLE
  if (returnLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  switch (infoClass) {
    case TokenIntegrityLevel: {
      // The label record, then its SID right after it (so the SID is aligned as the record is).
      constexpr DWORD kSidBytes = kSidHeaderBytes + sizeof(DWORD);
      // With 8-byte pointers the label record takes 16 bytes and the SID 8 + 4 = 12, so 28 are
      // needed. The size is reported before the buffer is checked, which lets a caller ask with a
      // null buffer first and then allocate.
      constexpr DWORD kNeeded = sizeof(TOKEN_MANDATORY_LABEL) + kSidBytes;
      *returnLength = kNeeded;
      if (info == nullptr || length < kNeeded) return Fail(ERROR_INSUFFICIENT_BUFFER);
      auto* bytes = static_cast<BYTE*>(info);
      SID sid{};
      sid.Revision = SID_REVISION;
      sid.SubAuthorityCount = 1;
      sid.IdentifierAuthority.Value[5] = SECURITY_MANDATORY_LABEL_AUTHORITY_BYTE;
      sid.SubAuthority[0] = t->integrityRid;
      TOKEN_MANDATORY_LABEL label{};
      // The pointer leads into the caller's own buffer, so the SID lives exactly as long as that
      // buffer, and a byte copy of the buffer elsewhere would still point to the old place.
      label.Label.Sid = bytes + sizeof(TOKEN_MANDATORY_LABEL);
      label.Label.Attributes = SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED;
      std::memcpy(bytes, &label, sizeof(label));
      std::memcpy(bytes + sizeof(label), &sid, kSidBytes);
      return TRUE;
    }
    case TokenElevation: {
      *returnLength = sizeof(TOKEN_ELEVATION);
      if (info == nullptr || length < sizeof(TOKEN_ELEVATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      // Read from the current administrator flag, not from the token, so the answer for an open
      // token changes with plat_SetAdministrator, unlike its integrity level.
      const TOKEN_ELEVATION e{plat_IsAdministrator() ? 1u : 0u};
      std::memcpy(info, &e, sizeof(e));
      return TRUE;
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

// Reads just the first two bytes, the revision and the count. It cannot tell whether the memory
// behind the pointer is long enough for the sub-authorities that the count promises.
WINBASEAPI BOOL IsValidSid(PSID sid)
{
  if (sid == nullptr) return FALSE;
  const auto* b = static_cast<const BYTE*>(sid);
  return b[0] == SID_REVISION && b[1] <= kMaxSubAuthorities ? TRUE : FALSE;
}

WINBASEAPI DWORD GetLengthSid(PSID sid)
{
  if (!IsValidSid(sid)) return 0;
  // The count decides the length: a SID with one sub-authority, like an integrity label, takes 8 +
  // 4 * 1 = 12 bytes.
  return kSidHeaderBytes + sizeof(DWORD) * static_cast<const BYTE*>(sid)[1];
}

WINBASEAPI PUCHAR GetSidSubAuthorityCount(PSID sid)
{
  if (!IsValidSid(sid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<BYTE*>(sid) + offsetof(SID, SubAuthorityCount);
}

// Unlike Windows, an index beyond the SID's count answers null rather than an address past its end.
WINBASEAPI PDWORD GetSidSubAuthority(PSID sid, DWORD index)
{
  // The validity test must come first, as the count is read through the same pointer. With a count
  // of 1 only index 0 passes, and with a count of 0 no index does.
  if (!IsValidSid(sid) || index >= static_cast<const BYTE*>(sid)[1]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<PDWORD>(static_cast<BYTE*>(sid) + offsetof(SID, SubAuthority) + sizeof(DWORD) * index);
}

WINBASEAPI void plat_SetIntegrityLevel(DWORD rid)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  g_identity.integrityRid = rid;
}

WINBASEAPI void plat_SetThreadIntegrity(LONG rid)
{
  // Affects the calling thread alone. Zero is a level like any other, and only negative values
  // take the token away.
  t_threadRid = rid < 0 ? kNoThreadToken : rid;
}

WINBASEAPI void plat_FailTokens(BOOL fail)
{
  std::lock_guard<std::mutex> guard(g_identityLock);
  g_identity.failTokens = fail != FALSE;
}

WINBASEAPI void plat_SetAdministrator(BOOL administrator)
{
  g_administrator.store(administrator != FALSE);
}

WINBASEAPI BOOL plat_IsAdministrator()
{
  return g_administrator.load() ? TRUE : FALSE;
}

// ---- environment ----

WINBASEAPI DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::optional<std::u16string> value = Variable(std::u16string(name, Length(name)));
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const auto needed = static_cast<DWORD>(value->size() + 1);
  // Too small a buffer returns the size with the terminator, success the length without it. For OS
  // = "Windows_NT" that is 11 against 10, so a result below size means the value was copied. An
  // empty value that fits gives 0.
  if (buffer == nullptr || size < needed) return needed;
  std::memcpy(buffer, value->c_str(), needed * sizeof(WCHAR));
  return needed - 1;
}

WINBASEAPI BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
  if (name == nullptr || name[0] == 0) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string n(name, Length(name));
  // An equals sign separates name from value in an environment block, so it cannot be part of a
  // name.
  if (n.find(u'=') != std::u16string::npos) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(g_identityLock);
  // Deleting stores a nullopt instead of erasing the entry, because an erased entry would let the
  // built-in value reappear.
  if (value == nullptr)
    g_identity.environment[Upper(n)] = std::nullopt;
  else
    g_identity.environment[Upper(n)] = std::u16string(value, Length(value));
  return TRUE;
}

WINBASEAPI DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size)
{
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string in(source, Length(source));
  std::u16string out;
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] != u'%') {
      out += in[i++];
      continue;
    }
    // A reference runs from this percent sign to the next one. Without a next one the rest of the
    // text is copied unchanged.
    const size_t close = in.find(u'%', i + 1);
    if (close == std::u16string::npos) {
      out.append(in, i, std::u16string::npos);
      break;
    }
    // Nothing between the signs, as in "%%", is not looked up and stays in the text. The inserted
    // value is not scanned again, so references inside it are not expanded.
    const std::optional<std::u16string> value =
        close > i + 1 ? Variable(in.substr(i + 1, close - i - 1)) : std::nullopt;
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      out.append(in, i, close - i);  // "%NAME" stays; the closing '%' may open the next reference
      // Continuing at the closing sign, not after it, is what lets "%NONE%OS%" become
      // "%NONEWindows_NT" when NONE is unknown. The position still advances, as close is greater
      // than i.
      i = close;
    }
  }
  const auto needed = static_cast<DWORD>(out.size() + 1);
  // The result is copied whole or not at all. The return value is the needed size with the
  // terminator in both cases, so the caller compares it with size to learn whether the text was
  // written.
  if (destination != nullptr && size >= needed) std::memcpy(destination, out.c_str(), needed * sizeof(WCHAR));
  return needed;
}
