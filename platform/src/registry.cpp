// The registry functions: predefined roots, key handles with their access rights, and the value and
// enumeration calls with the Windows size protocols, over the hives of registry_store.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "registry_store.h"
#include "win/error.h"
#include "win/layer.h"
#include "win/registry.h"

// The current user's name comes from the system family when it is linked in.
extern "C" BOOL GetUserNameW(LPWSTR buffer, LPDWORD chars) __attribute__((weak));

namespace {

using regstore::Key;
using regstore::View;

constexpr DWORD kHandleMagic = 0x4B455948;  // "HYEK"
constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr char kFallbackUser[] = "user";
constexpr DWORD kUserNameChars = 257;
constexpr LONG kOk = static_cast<LONG>(ERROR_SUCCESS);

// The ERROR_ constants are unsigned DWORDs while the registry functions return LONG. Converting
// them in one place keeps them comparable with kOk.
LONG Code(DWORD error)
{
  return static_cast<LONG>(error);
}

enum class RootKind { None, Machine, Classes, CurrentUser, Users };

// What an HKEY points to when it is not a predefined root. It holds a path and a serial instead of
// a Key pointer, so each call looks the key up again in the view it is given and can tell when
// that key is gone. The fields are not changed after NewHandle has registered the handle.
struct KeyHandle {
  DWORD magic = kHandleMagic;
  regstore::Hive* hive = nullptr;
  // The path counts from the hive's root: a key opened below HKEY_CLASSES_ROOT starts with
  // SOFTWARE, Classes, and one opened below HKEY_USERS no longer contains the user's name.
  std::vector<std::u16string> path;
  std::uint64_t serial = 0;
  // Already passed through MapAccess, so rights checks can compare specific KEY_ bits without
  // thinking of generic ones.
  REGSAM access = 0;
  std::shared_ptr<regstore::Transaction> transaction;  // a key opened or created in a transaction
};

// Where an operation lands: a hive, the path of the key in it, and the rights of the handle.
struct Target {
  regstore::Hive* hive = nullptr;
  std::vector<std::u16string> path;
  std::uint64_t serial = 0;  // 0 for a predefined root, whose key need not exist yet
  REGSAM access = 0;
  bool usersRoot = false;  // HKEY_USERS itself: its subkeys are hives
  std::shared_ptr<regstore::Transaction> transaction;
};

// Guards the set of open handles and the reading of a handle's fields. It is held for the lookup
// and the copy only, not while a hive is worked on.
std::mutex g_handleLock;
std::set<KeyHandle*>& Handles()
{
  // Allocated once and never destroyed, so the set still exists if a handle is closed while static
  // objects are being torn down.
  static auto* handles = new std::set<KeyHandle*>();
  return *handles;
}

// Compares the handle by value and reads nothing through it. This has to come before a cast to
// KeyHandle, since the predefined roots are constants and not pointers to objects.
RootKind PredefinedKind(HKEY key)
{
  if (key == HKEY_LOCAL_MACHINE) return RootKind::Machine;
  if (key == HKEY_CLASSES_ROOT) return RootKind::Classes;
  if (key == HKEY_CURRENT_USER) return RootKind::CurrentUser;
  if (key == HKEY_USERS) return RootKind::Users;
  return RootKind::None;
}

std::string RegistryFolder()
{
  const char* root = plat_GetRoot();
  std::string folder = std::string(root != nullptr ? root : ".") + "/registry";
  // The folder often exists already and mkdir then fails harmlessly, so its result is not looked
  // at. Only the last level is created: the root folder itself must be there.
  mkdir(folder.c_str(), 0700);
  return folder;
}

// A user's name as a file name: letters, digits, '.', '-' and '_', lower case so that case does not matter.
std::string UserFileName(std::u16string_view user)
{
  std::string out;
  for (char16_t c : user) {
    // The ASCII capitals lie 0x20 below their small letters: 'A' (0x41) becomes 'a' (0x61). Other
    // capitals are not folded.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
    // Each UTF-16 unit gives exactly one character, so "Jo Ann" becomes "jo_ann". A slash turns
    // into '_' as well, which keeps the name a single path element.
    out.push_back(plain ? static_cast<char>(c) : '_');
  }
  // The result is never empty: "" becomes "_" and ".." becomes "_..". UserHiveNames relies on
  // this, as it skips a hive file with nothing between prefix and suffix.
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

std::u16string CurrentUserName()
{
  // The function is declared weak, so its address is null when nothing defines it. It must be
  // tested before the call.
  if (GetUserNameW != nullptr) {
    WCHAR name[kUserNameChars] = {};
    DWORD chars = kUserNameChars;
    // A failed call and an empty name both lead to the fallback user, so HKEY_CURRENT_USER has a
    // hive either way.
    if (GetUserNameW(name, &chars) && name[0] != 0) return std::u16string(name);
  }
  return regstore::AnsiToWide(kFallbackUser);
}

regstore::Hive* MachineHive()
{
  return regstore::OpenHive(RegistryFolder() + "/machine.hive");
}

// HKEY_CURRENT_USER and HKEY_USERS\<name> both come through here and so reach the same file:
// "Anna" and "anna" both give user-anna.hive.
regstore::Hive* UserHive(std::u16string_view user)
{
  return regstore::OpenHive(RegistryFolder() + "/user-" + UserFileName(user) + ".hive");
}

// Turns the requested access into the specific rights stored in a handle. The WOW64 view bits are
// dropped, so both views name the same key, and the generic bits are replaced: kGenericRead |
// KEY_SET_VALUE becomes KEY_READ | KEY_SET_VALUE.
REGSAM MapAccess(REGSAM access)
{
  REGSAM out = access & ~(KEY_WOW64_RES | kGenericRead | kGenericWrite | kGenericExecute | kGenericAll |
                          kMaximumAllowed);
  if (access & (kGenericRead | kGenericExecute)) out |= KEY_READ;
  if (access & kGenericWrite) out |= KEY_WRITE;
  // Maximum allowed is answered with full access, the same as generic all.
  if (access & (kGenericAll | kMaximumAllowed)) out |= KEY_ALL_ACCESS;
  return out;
}

// Resolves a handle to its hive, path and rights; ERROR_INVALID_HANDLE for one that is not open.
LONG Resolve(HKEY key, Target& target)
{
  // Predefined roots are recognised first. They leave serial at 0 and the transaction empty, so
  // work done directly on a root applies to the committed hive.
  switch (PredefinedKind(key)) {
    case RootKind::Machine:
      target.hive = MachineHive();
      target.access = KEY_ALL_ACCESS;
      return kOk;
    case RootKind::Classes:
      target.hive = MachineHive();
      // HKEY_CLASSES_ROOT is a branch of the machine hive: its subkey ".txt" is
      // SOFTWARE\Classes\.txt there. The branch may not exist yet; Locate creates it when asked
      // to.
      target.path = {u"SOFTWARE", u"Classes"};
      target.access = KEY_ALL_ACCESS;
      return kOk;
    case RootKind::CurrentUser:
      target.hive = UserHive(CurrentUserName());
      target.access = KEY_ALL_ACCESS;
      return kOk;
    case RootKind::Users:
      // No hive is chosen here. Callers must deal with usersRoot, through EnterUsersRoot or an
      // answer of their own, before they use target.hive.
      target.usersRoot = true;
      target.access = KEY_READ;
      return kOk;
    case RootKind::None:
      break;
  }
  // The fields are copied under the lock because RegCloseKey on another thread may delete the
  // handle right afterwards. The copied Target stays usable, and its shared_ptr keeps the
  // transaction alive for the call.
  std::lock_guard<std::mutex> guard(g_handleLock);
  auto* handle = reinterpret_cast<KeyHandle*>(key);
  // The set is searched by pointer value before anything is read through the pointer, so a closed
  // or made-up handle gives an error and no access to freed memory.
  if (key == nullptr || Handles().count(handle) == 0) return Code(ERROR_INVALID_HANDLE);
  target.hive = handle->hive;
  target.path = handle->path;
  target.serial = handle->serial;
  target.access = handle->access;
  target.transaction = handle->transaction;
  return kOk;
}

// Moves a path below HKEY_USERS into the user's hive: the first element names the user.
LONG EnterUsersRoot(Target& target, std::vector<std::u16string>& parts)
{
  // Targets other than HKEY_USERS pass unchanged, so callers can call this unconditionally after
  // splitting the path.
  if (!target.usersRoot) return kOk;
  if (parts.empty()) return Code(ERROR_ACCESS_DENIED);
  // For HKEY_USERS\Anna\Software the parts {Anna, Software} select user-anna.hive and shrink to
  // {Software}. The target's path stays empty, meaning the root of that hive.
  target.hive = UserHive(parts.front());
  parts.erase(parts.begin());
  target.usersRoot = false;
  // HKEY_USERS itself only has KEY_READ. Without the change CreateKey would refuse to create keys
  // inside a user's hive.
  target.access = KEY_ALL_ACCESS;
  return kOk;
}

// Finds the target's key in the view: ERROR_KEY_DELETED when a handle's key is gone.
LONG Locate(View& view, const Target& target, bool create, Key*& out)
{
  // Only a predefined root may have its path created here, which is how the first write below
  // HKEY_CLASSES_ROOT gets its SOFTWARE\Classes branch.
  if (target.serial == 0) {
    out = create ? regstore::WalkCreate(view, view.root, target.path, nullptr) : regstore::Walk(view.root, target.path);
    return out != nullptr ? kOk : Code(ERROR_FILE_NOT_FOUND);
  }
  out = regstore::Walk(view.root, target.path);
  // `create` has no effect for an opened handle: a deleted key is not brought back by writing to
  // it. A key found at the same path with another serial is a different key, so the old handle
  // counts as deleted too.
  if (out == nullptr || out->serial != target.serial) return Code(ERROR_KEY_DELETED);
  return kOk;
}

// Registers a new handle, which the caller owns and gives back through RegCloseKey. The object is
// filled completely before it enters the set, because Resolve can find it from then on.
HKEY NewHandle(regstore::Hive* hive, std::vector<std::u16string> path, std::uint64_t serial, REGSAM access,
               std::shared_ptr<regstore::Transaction> transaction)
{
  auto* handle = new KeyHandle();
  handle->hive = hive;
  handle->path = std::move(path);
  handle->serial = serial;
  handle->access = access;
  handle->transaction = std::move(transaction);
  std::lock_guard<std::mutex> guard(g_handleLock);
  Handles().insert(handle);
  return reinterpret_cast<HKEY>(handle);
}

bool ValidName(LPCWSTR name)
{
  // A null name is valid and stands for the key's default value. A name of exactly
  // REG_MAX_VALUE_NAME characters is still accepted.
  return name == nullptr || std::char_traits<char16_t>::length(name) <= REG_MAX_VALUE_NAME;
}

std::u16string ValueName(LPCWSTR name)
{
  return regstore::FromNullable(name);
}

// Runs fn(view, key) on the handle's key after checking its rights.
template <typename Fn>
LONG WithKey(HKEY key, REGSAM need, bool create, Fn&& fn)
{
  Target target;
  LONG rc = Resolve(key, target);
  if (rc != kOk) return rc;
  // All the needed bits must be present; having some of them is not enough.
  if ((target.access & need) != need) return Code(ERROR_ACCESS_DENIED);
  if (target.usersRoot) return Code(ERROR_FILE_NOT_FOUND);  // HKEY_USERS holds no values of its own
  // `create` alone does not decide this: RegDeleteValueW passes create = false but needs
  // KEY_SET_VALUE, and so still runs as a writing transaction.
  const bool reading = !create && (need & KEY_SET_VALUE) == 0;
  return regstore::Transact(
      target.hive,
      [&](View& view) -> LONG {
        Key* k = nullptr;
        LONG located = Locate(view, target, create, k);
        if (located != kOk) return located;
        // The key belongs to the view handed to this callback, so fn has to copy its answers out
        // before it returns and must not keep the reference.
        return fn(view, *k);
      },
      reading, target.transaction.get());
}

// The size protocol shared by every query: type out, size query, ERROR_MORE_DATA with the needed size.
LONG AnswerData(DWORD type, const BYTE* src, std::size_t size, LPDWORD typeOut, LPBYTE data, LPDWORD bytes)
{
  // Written before the size is looked at, so the caller learns the type from a size query and from
  // ERROR_MORE_DATA as well.
  if (typeOut != nullptr) *typeOut = type;
  if (bytes == nullptr) return data == nullptr ? kOk : Code(ERROR_INVALID_PARAMETER);
  // The capacity must be saved before the needed size overwrites it. With a 10-byte value and a
  // 4-byte buffer, *bytes becomes 10, ERROR_MORE_DATA is returned and the buffer stays untouched.
  const DWORD capacity = *bytes;
  *bytes = static_cast<DWORD>(size);
  if (data == nullptr) return kOk;
  if (capacity < size) return Code(ERROR_MORE_DATA);
  // An empty value may come with a null source pointer, which memcpy must not be given even for
  // zero bytes.
  if (size != 0) std::memcpy(data, src, size);
  return kOk;
}

// These types hold text: the ANSI functions convert them and RegGetValueW terminates them. Data of
// other types is passed on byte for byte.
bool IsStringType(DWORD type)
{
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Opens a subkey of `key`, in `transaction` when one is given: a key opened without one works on the hive as
// committed, whatever its parent's handle.
LONG OpenKey(HKEY key, const std::u16string& subKey, REGSAM access, PHKEY result,
             const std::shared_ptr<regstore::Transaction>& transaction = nullptr)
{
  if (result == nullptr) return Code(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  Target target;
  LONG rc = Resolve(key, target);
  if (rc != kOk) return rc;
  std::vector<std::u16string> parts;
  if (!regstore::SplitPath(subKey, parts)) return Code(ERROR_INVALID_PARAMETER);
  // Opening HKEY_USERS itself gives the predefined handle back instead of a new KeyHandle.
  // RegCloseKey accepts it and does nothing.
  if (target.usersRoot && parts.empty()) {
    *result = HKEY_USERS;
    return kOk;
  }
  rc = EnterUsersRoot(target, parts);
  if (rc != kOk) return rc;
  std::uint64_t serial = 0;
  // Must be built after EnterUsersRoot, which removes the user's name from parts; otherwise the
  // stored path would not match the one inside the hive.
  std::vector<std::u16string> path = target.path;
  path.insert(path.end(), parts.begin(), parts.end());
  rc = regstore::TransactRead(target.hive, [&](View& view) -> LONG {
    Key* base = nullptr;
    LONG located = Locate(view, target, false, base);
    if (located != kOk) return located;
    Key* k = regstore::Walk(*base, parts);
    if (k == nullptr) return Code(ERROR_FILE_NOT_FOUND);
    // Only the serial leaves the callback, not the Key pointer. Later calls through the new handle
    // compare it in Locate.
    serial = k->serial;
    return kOk;
  }, transaction.get());
  if (rc != kOk) return rc;
  *result = NewHandle(target.hive, std::move(path), serial, MapAccess(access), transaction);
  return kOk;
}

// Opens the key when it exists and creates it otherwise; the disposition tells which. The lookup
// and the creation share one Transact call, and a handle is made only after that call has
// succeeded.
LONG CreateKey(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition,
               const std::shared_ptr<regstore::Transaction>& transaction = nullptr)
{
  if (result == nullptr) return Code(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  if (subKey == nullptr) return Code(ERROR_INVALID_PARAMETER);
  Target target;
  LONG rc = Resolve(key, target);
  if (rc != kOk) return rc;
  std::vector<std::u16string> parts;
  if (!regstore::SplitPath(subKey, parts)) return Code(ERROR_INVALID_PARAMETER);
  if (target.usersRoot && parts.empty()) {
    *result = HKEY_USERS;
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return kOk;
  }
  rc = EnterUsersRoot(target, parts);
  if (rc != kOk) return rc;
  std::uint64_t serial = 0;
  bool created = false;
  rc = regstore::Transact(target.hive, [&](View& view) -> LONG {
    Key* base = nullptr;
    LONG located = Locate(view, target, true, base);
    if (located != kOk) return located;
    Key* existing = regstore::Walk(*base, parts);
    if (existing == nullptr) {
      // The right is asked for only when something has to be created, so a handle without
      // KEY_CREATE_SUB_KEY can still open an existing key through this function.
      if ((target.access & KEY_CREATE_SUB_KEY) == 0) return Code(ERROR_ACCESS_DENIED);
      existing = regstore::WalkCreate(view, *base, parts, &created);
      if (existing == nullptr) return Code(ERROR_INVALID_PARAMETER);
    }
    serial = existing->serial;
    return kOk;
  }, false, transaction.get());
  if (rc != kOk) return rc;
  std::vector<std::u16string> path = target.path;
  path.insert(path.end(), parts.begin(), parts.end());
  *result = NewHandle(target.hive, std::move(path), serial, MapAccess(access), transaction);
  // `created` stays false when the first lookup found the key, because WalkCreate is then not
  // called.
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return kOk;
}

// Common part of the wide and ANSI queries. Text is converted before AnswerData measures it, so an
// ANSI caller sees ANSI sizes: "ab" stored with its terminator takes 6 bytes and is answered as 3.
LONG QueryValue(HKEY key, const std::u16string& name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD bytes,
                bool ansi)
{
  if (reserved != nullptr) return Code(ERROR_INVALID_PARAMETER);
  if (data != nullptr && bytes == nullptr) return Code(ERROR_INVALID_PARAMETER);
  return WithKey(key, KEY_QUERY_VALUE, false, [&](View&, Key& k) -> LONG {
    regstore::Value* v = regstore::FindValue(k, name);
    if (v == nullptr) return Code(ERROR_FILE_NOT_FOUND);
    if (ansi && IsStringType(v->type)) {
      std::vector<BYTE> converted = regstore::WideBytesToAnsi(v->data.data(), v->data.size());
      return AnswerData(v->type, converted.data(), converted.size(), type, data, bytes);
    }
    return AnswerData(v->type, v->data.data(), v->data.size(), type, data, bytes);
  });
}

// The data is handed to the store as given, with no terminator added to strings; RegGetValueW
// makes up for that when reading. With create = true, a value can also be set on a predefined root
// whose key does not exist yet.
LONG SetValue(HKEY key, const std::u16string& name, DWORD type, const BYTE* data, DWORD bytes)
{
  if (name.size() > REG_MAX_VALUE_NAME) return Code(ERROR_INVALID_PARAMETER);
  // A null pointer with zero bytes is allowed and stores an empty value.
  if ((data == nullptr && bytes != 0) || bytes > regstore::kMaxValueBytes) return Code(ERROR_INVALID_PARAMETER);
  return WithKey(key, KEY_SET_VALUE, true, [&](View& view, Key& k) -> LONG {
    regstore::PutValue(view, k, name, type, data, bytes);
    return kOk;
  });
}

std::u16string AnsiName(LPCSTR name)
{
  return name == nullptr ? std::u16string() : regstore::AnsiToWide(name);
}

// The subkeys of HKEY_USERS: one per user hive in the registry folder, by its file name.
std::vector<std::u16string> UserHiveNames()
{
  std::vector<std::u16string> names;
  const std::string folder = RegistryFolder();
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened counts as having no users, so enumeration simply ends at once.
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    std::string file = e->d_name;
    const std::string prefix = "user-";
    const std::string suffix = ".hive";
    // The size test comes first and is strict: "user-.hive" has 10 characters and no name between
    // the parts, and a shorter name would make the suffix offset wrap around. From
    // "user-anna.hive" (14 characters) the next step takes 14 - 5 - 5 = 4 characters, "anna".
    if (file.size() > prefix.size() + suffix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(regstore::AnsiToWide(file.substr(prefix.size(), file.size() - prefix.size() - suffix.size())));
    }
  }
  closedir(dir);
  // readdir promises no order. Sorting gives RegEnumKeyExW, which reads the folder anew on each
  // call, the same index for the same user while the files do not change.
  std::sort(names.begin(), names.end());
  return names;
}

// On entry *chars is the buffer size with room for the terminator, on success the length without
// it: "Run" needs 4 and reports 3. When the buffer is too small *chars is left as it was. Both
// pointers must be non-null, which the callers check.
LONG AnswerName(const std::u16string& name, LPWSTR out, LPDWORD chars)
{
  if (name.size() + 1 > *chars) return Code(ERROR_MORE_DATA);
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  *chars = static_cast<DWORD>(name.size());
  return kOk;
}

void AnswerTime(std::uint64_t ticks, FILETIME* out)
{
  if (out == nullptr) return;
  // A FILETIME is a 64-bit count in two halves: the cast keeps the low 32 bits and the shift moves
  // the high ones down.
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

}  // namespace

WINBASEAPI LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
  return OpenKey(key, regstore::FromNullable(subKey), access, result);
}

WINBASEAPI LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
  return OpenKey(key, AnsiName(subKey), access, result);
}

WINBASEAPI LONG RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result)
{
  return OpenKey(key, regstore::FromNullable(subKey), KEY_ALL_ACCESS, result);
}

WINBASEAPI LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, const void*,
                                PHKEY result, LPDWORD disposition)
{
  return CreateKey(key, subKey, access, result, disposition);
}

WINBASEAPI LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, const void*,
                                PHKEY result, LPDWORD disposition)
{
  // Null has to be refused here: AnsiName would turn it into an empty string, which CreateKey
  // takes as the key itself. The result is cleared first, as CreateKey does.
  if (subKey == nullptr) {
    if (result != nullptr) *result = nullptr;
    return Code(ERROR_INVALID_PARAMETER);
  }
  const std::u16string wide = AnsiName(subKey);
  return CreateKey(key, wide.c_str(), access, result, disposition);
}

WINBASEAPI LONG RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result)
{
  // Unlike in the Ex functions, a null subkey is valid here and means the key itself.
  return CreateKey(key, subKey == nullptr ? u"" : subKey, KEY_ALL_ACCESS, result, nullptr);
}

WINBASEAPI LONG RegCloseKey(HKEY key)
{
  if (PredefinedKind(key) != RootKind::None) return kOk;
  auto* handle = reinterpret_cast<KeyHandle*>(key);
  {
    std::lock_guard<std::mutex> guard(g_handleLock);
    // Erasing under the lock decides who closes: of two threads closing the same handle, one goes
    // on to delete it and the other gets ERROR_INVALID_HANDLE.
    if (key == nullptr || Handles().erase(handle) == 0) return Code(ERROR_INVALID_HANDLE);
  }
  // Can happen outside the lock, because a handle no longer in the set cannot be found by Resolve,
  // and Resolve keeps no pointer to it. This also drops the handle's hold on its transaction.
  delete handle;
  return kOk;
}

WINBASEAPI LONG RegFlushKey(HKEY key)
{
  Target target;
  // Only the handle is checked; no write is started here.
  return Resolve(key, target);
}

WINBASEAPI LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD bytes)
{
  return QueryValue(key, ValueName(valueName), reserved, type, data, bytes, false);
}

WINBASEAPI LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD bytes)
{
  return QueryValue(key, AnsiName(valueName), reserved, type, data, bytes, true);
}

WINBASEAPI LONG RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                             LPDWORD bytes)
{
  if ((flags & RRF_RT_ANY) == 0 || (data != nullptr && bytes == nullptr)) return Code(ERROR_INVALID_PARAMETER);
  // AnswerData replaces *bytes with the needed size, so the real buffer size is saved here.
  // Clearing by the needed size after ERROR_MORE_DATA would run past the caller's buffer.
  const DWORD capacity = bytes != nullptr ? *bytes : 0;
  HKEY opened = nullptr;
  if (subKey != nullptr && *subKey != 0) {
    LONG rc = RegOpenKeyExW(key, subKey, 0, KEY_QUERY_VALUE, &opened);
    if (rc != kOk) return rc;
    key = opened;
  }
  const std::u16string name = ValueName(valueName);
  LONG rc = WithKey(key, KEY_QUERY_VALUE, false, [&](View&, Key& k) -> LONG {
    regstore::Value* v = regstore::FindValue(k, name);
    if (v == nullptr) return Code(ERROR_FILE_NOT_FOUND);
    static constexpr struct {
      DWORD type;
      DWORD filter;
    } kFilters[] = {
        {REG_NONE, RRF_RT_REG_NONE},     {REG_SZ, RRF_RT_REG_SZ},       {REG_EXPAND_SZ, RRF_RT_REG_EXPAND_SZ},
        {REG_BINARY, RRF_RT_REG_BINARY}, {REG_DWORD, RRF_RT_REG_DWORD}, {REG_MULTI_SZ, RRF_RT_REG_MULTI_SZ},
        {REG_QWORD, RRF_RT_REG_QWORD},
    };
    // A stored type missing from the table keeps RRF_RT_ANY as its filter and so passes whatever
    // types were asked for, since at least one type flag is known to be set.
    DWORD filter = RRF_RT_ANY;
    for (const auto& row : kFilters) {
      if (row.type == v->type) filter = row.filter;
    }
    // A REG_DWORD value asked for with RRF_RT_REG_SZ alone ends here, before the type, size or
    // data are written.
    if ((flags & RRF_RT_ANY) != RRF_RT_ANY && (flags & filter) == 0) return Code(ERROR_UNSUPPORTED_TYPE);
    // A copy, because the padding below must not change the stored value.
    std::vector<BYTE> out = v->data;
    if (IsStringType(v->type)) {
      // Strings are answered terminated (two terminators for a list) whatever was stored.
      if (out.size() % 2 != 0) out.push_back(0);
      const std::size_t zeros = v->type == REG_MULTI_SZ ? 2 : 1;
      auto endsWithZeros = [&](std::size_t n) {
        if (out.size() < 2 * n) return false;
        for (std::size_t i = out.size() - 2 * n; i < out.size(); ++i) {
          if (out[i] != 0) return false;
        }
        return true;
      };
      // Adds one UTF-16 zero at a time until enough are there. "ab" stored in 4 bytes without a
      // terminator grows to 6, and an empty list grows to 4; data already terminated stays as it
      // is. The size answered below includes the padding.
      while (!endsWithZeros(zeros)) {
        out.push_back(0);
        out.push_back(0);
      }
    }
    return AnswerData(v->type, out.data(), out.size(), type, static_cast<LPBYTE>(data), bytes);
  });
  if (rc != kOk && (flags & RRF_ZEROONFAILURE) != 0 && data != nullptr && capacity != 0) {
    std::memset(data, 0, capacity);
  }
  // Only a key opened by this function is closed; the caller's own handle leaves `opened` null.
  if (opened != nullptr) RegCloseKey(opened);
  return rc;
}

WINBASEAPI LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD bytes)
{
  if (!ValidName(valueName)) return Code(ERROR_INVALID_PARAMETER);
  return SetValue(key, ValueName(valueName), type, data, bytes);
}

WINBASEAPI LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD bytes)
{
  if (data == nullptr && bytes != 0) return Code(ERROR_INVALID_PARAMETER);
  if (IsStringType(type) && data != nullptr) {
    // The byte count must be taken again after the conversion: the 3 ANSI bytes of "ab" with its
    // terminator become 6. The size limit in SetValue therefore applies to the wide form.
    std::vector<BYTE> wide = regstore::AnsiBytesToWide(data, bytes);
    return SetValue(key, AnsiName(valueName), type, wide.data(), static_cast<DWORD>(wide.size()));
  }
  return SetValue(key, AnsiName(valueName), type, data, bytes);
}

WINBASEAPI LONG RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD)
{
  if (type != REG_SZ || data == nullptr) return Code(ERROR_INVALID_PARAMETER);
  HKEY target = nullptr;
  LONG rc = CreateKey(key, subKey == nullptr ? u"" : subKey, KEY_SET_VALUE, &target, nullptr);
  if (rc != kOk) return rc;
  // The caller's length is ignored and the text measured up to its terminator, which is stored
  // too: "ab" gives (2 + 1) * 2 = 6 bytes.
  const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(data) + 1) * sizeof(WCHAR));
  rc = SetValue(target, u"", REG_SZ, reinterpret_cast<const BYTE*>(data), bytes);
  // Closed whether or not the value could be set; rc still carries the outcome of SetValue.
  RegCloseKey(target);
  return rc;
}

WINBASEAPI LONG RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
  const std::u16string name = ValueName(valueName);
  // With create = false, deleting from a predefined root whose key does not exist reports
  // ERROR_FILE_NOT_FOUND instead of creating that key.
  return WithKey(key, KEY_SET_VALUE, false, [&](View& view, Key& k) -> LONG {
    return regstore::RemoveValue(view, k, name) ? kOk : Code(ERROR_FILE_NOT_FOUND);
  });
}

namespace {

// Deletes a subkey without subkeys of its own, in `transaction` when one is given.
LONG DeleteKey(HKEY key, LPCWSTR subKey, const std::shared_ptr<regstore::Transaction>& transaction)
{
  if (subKey == nullptr) return Code(ERROR_INVALID_PARAMETER);
  Target target;
  LONG rc = Resolve(key, target);
  if (rc != kOk) return rc;
  std::vector<std::u16string> parts;
  if (!regstore::SplitPath(subKey, parts)) return Code(ERROR_INVALID_PARAMETER);
  rc = EnterUsersRoot(target, parts);
  if (rc != kOk) return rc;
  // The rights of the parent handle do not matter: Windows checks the deleted key itself.
  return regstore::Transact(target.hive, [&](View& view) -> LONG {
    Key* base = nullptr;
    LONG located = Locate(view, target, false, base);
    if (located != kOk) return located;
    // The full path is needed because an empty subkey deletes the handle's own key, whose parent
    // lies above base. For the path {Software, App} and no parts, the parent is {Software} and the
    // name to remove is App.
    std::vector<std::u16string> full = target.path;
    full.insert(full.end(), parts.begin(), parts.end());
    if (full.empty()) return Code(ERROR_ACCESS_DENIED);  // a hive's root stays
    Key* victim = regstore::Walk(*base, parts);
    if (victim == nullptr) return Code(ERROR_FILE_NOT_FOUND);
    // A key with subkeys is refused, not emptied; RegDeleteTreeW is the call that removes a whole
    // branch.
    if (!victim->subkeys.empty()) return Code(ERROR_ACCESS_DENIED);
    std::vector<std::u16string> parentPath(full.begin(), full.end() - 1);
    Key* parent = regstore::Walk(view.root, parentPath);
    if (parent == nullptr || !regstore::RemoveSubkey(view, *parent, full.back())) return Code(ERROR_FILE_NOT_FOUND);
    return kOk;
  }, false, transaction.get());
}

}  // namespace

// Not transacted, whatever the parent's handle: RegDeleteKeyTransactedW is.
WINBASEAPI LONG RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD)
{
  return DeleteKey(key, subKey, nullptr);
}

WINBASEAPI LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
  return RegDeleteKeyExW(key, subKey, 0, 0);
}

WINBASEAPI LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
  Target target;
  LONG rc = Resolve(key, target);
  if (rc != kOk) return rc;
  std::vector<std::u16string> parts;
  if (!regstore::SplitPath(regstore::FromNullable(subKey), parts)) return Code(ERROR_INVALID_PARAMETER);
  rc = EnterUsersRoot(target, parts);
  if (rc != kOk) return rc;
  REGSAM need = kDelete | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  // Without a subkey the values of the key itself are removed as well, which takes the right to
  // change values.
  if (parts.empty()) need |= KEY_SET_VALUE;
  if ((target.access & need) != need) return Code(ERROR_ACCESS_DENIED);
  return regstore::Transact(target.hive, [&](View& view) -> LONG {
    Key* base = nullptr;
    LONG located = Locate(view, target, false, base);
    if (located != kOk) return located;
    if (parts.empty()) {
      // No subkey: the key itself stays, emptied of subkeys and values.
      if (!base->subkeys.empty() || !base->values.empty()) {
        // This edits the key directly instead of going through RemoveSubkey, so the write time and
        // the modified flag have to be set by hand below. A key that is already empty is left
        // alone and keeps its time.
        base->subkeys.clear();
        base->values.clear();
        base->lastWrite = regstore::NowFileTime();
        view.modified = true;
      }
      return kOk;
    }
    std::vector<std::u16string> parentParts(parts.begin(), parts.end() - 1);
    Key* parent = regstore::Walk(*base, parentParts);
    // Removing the last path element from its parent takes everything below it along, so no walk
    // through the branch is needed.
    if (parent == nullptr || !regstore::RemoveSubkey(view, *parent, parts.back())) return Code(ERROR_FILE_NOT_FOUND);
    return kOk;
  }, false, target.transaction.get());
}

WINBASEAPI LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPWSTR keyClass,
                              LPDWORD classChars, FILETIME* lastWriteTime)
{
  if (name == nullptr || nameChars == nullptr || reserved != nullptr) return Code(ERROR_INVALID_PARAMETER);
  Target target;
  LONG rc = Resolve(key, target);
  if (rc != kOk) return rc;
  if ((target.access & KEY_ENUMERATE_SUB_KEYS) == 0) return Code(ERROR_ACCESS_DENIED);
  // No class names are kept, so the answer is an empty string of length 0. It is given only after
  // the name has been delivered.
  auto answerClass = [&]() {
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0) {
      keyClass[0] = 0;
      *classChars = 0;
    }
  };
  if (target.usersRoot) {
    std::vector<std::u16string> users = UserHiveNames();
    if (index >= users.size()) return Code(ERROR_NO_MORE_ITEMS);
    rc = AnswerName(users[index], name, nameChars);
    if (rc == kOk) answerClass();
    return rc;
  }
  return regstore::TransactRead(target.hive, [&](View& view) -> LONG {
    Key* k = nullptr;
    LONG located = Locate(view, target, false, k);
    if (located != kOk) return located;
    // The index is the position in the subkey list, so it means the same key only while the list
    // does not change between calls.
    if (index >= k->subkeys.size()) return Code(ERROR_NO_MORE_ITEMS);
    const Key& sub = *k->subkeys[index];
    LONG answered = AnswerName(sub.name, name, nameChars);
    if (answered != kOk) return answered;
    answerClass();
    AnswerTime(sub.lastWrite, lastWriteTime);
    return kOk;
  }, target.transaction.get());
}

WINBASEAPI LONG RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameChars)
{
  // This older call has no way to report the name's length, so the updated count goes into a local
  // copy.
  DWORD chars = nameChars;
  return RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
}

WINBASEAPI LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD bytes)
{
  if (name == nullptr || nameChars == nullptr || reserved != nullptr || (data != nullptr && bytes == nullptr)) {
    return Code(ERROR_INVALID_PARAMETER);
  }
  return WithKey(key, KEY_QUERY_VALUE, false, [&](View&, Key& k) -> LONG {
    if (index >= k.values.size()) return Code(ERROR_NO_MORE_ITEMS);
    const regstore::Value& v = k.values[index];
    // The name is answered before the data. If only the data buffer is too small, the caller gets
    // the name, the type and the needed size along with ERROR_MORE_DATA.
    LONG rc = AnswerName(v.name, name, nameChars);
    if (rc != kOk) return rc;
    return AnswerData(v.type, v.data.data(), v.data.size(), type, data, bytes);
  });
}

WINBASEAPI LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved, LPDWORD subKeys,
                                 LPDWORD maxSubKeyChars, LPDWORD maxClassChars, LPDWORD values,
                                 LPDWORD maxValueNameChars, LPDWORD maxValueBytes, LPDWORD securityDescriptorBytes,
                                 FILETIME* lastWriteTime)
{
  if (reserved != nullptr) return Code(ERROR_INVALID_PARAMETER);
  // Each output of this function is optional, so null pointers are skipped here.
  auto set = [](LPDWORD p, std::size_t v) {
    if (p != nullptr) *p = static_cast<DWORD>(v);
  };
  auto answerClass = [&]() {
    // Has to look at *classChars before the next line sets it to 0.
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0) keyClass[0] = 0;
    set(classChars, 0);
    set(maxClassChars, 0);
    set(securityDescriptorBytes, 0);
  };
  Target target;
  LONG rc = Resolve(key, target);
  if (rc != kOk) return rc;
  // For HKEY_USERS the counts come from the hive files: users appear as subkeys, there are no
  // values, and the write time is 0.
  if (target.usersRoot) {
    std::vector<std::u16string> users = UserHiveNames();
    std::size_t longest = 0;
    for (const auto& u : users) longest = std::max(longest, u.size());
    answerClass();
    set(subKeys, users.size());
    set(maxSubKeyChars, longest);
    set(values, 0);
    set(maxValueNameChars, 0);
    set(maxValueBytes, 0);
    AnswerTime(0, lastWriteTime);
    return kOk;
  }
  if ((target.access & KEY_QUERY_VALUE) == 0) return Code(ERROR_ACCESS_DENIED);
  return regstore::TransactRead(target.hive, [&](View& view) -> LONG {
    Key* k = nullptr;
    LONG located = Locate(view, target, false, k);
    if (located != kOk) return located;
    std::size_t longestKey = 0;
    std::size_t longestName = 0;
    std::size_t largest = 0;
    // Name lengths are counted without the terminator. If the longest is 8, RegEnumKeyExW needs a
    // buffer of 9 characters.
    for (const auto& sub : k->subkeys) longestKey = std::max(longestKey, sub->name.size());
    for (const auto& v : k->values) {
      longestName = std::max(longestName, v.name.size());
      largest = std::max(largest, v.data.size());
    }
    answerClass();
    set(subKeys, k->subkeys.size());
    set(maxSubKeyChars, longestKey);
    set(values, k->values.size());
    set(maxValueNameChars, longestName);
    set(maxValueBytes, largest);
    AnswerTime(k->lastWrite, lastWriteTime);
    return kOk;
  }, target.transaction.get());
}

// ---- Transacted keys -------------------------------------------------------------------------------------------

WINBASEAPI LONG RegCreateKeyTransactedW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, const void*,
                                        PHKEY result, LPDWORD disposition, HANDLE transaction, PVOID)
{
  // Cleared here as well, because a bad transaction handle returns before CreateKey would do it.
  if (result != nullptr) *result = nullptr;
  std::shared_ptr<regstore::Transaction> held = regstore::TransactionOfHandle(transaction);
  // This check must stay: CreateKey takes an empty transaction to mean none and would change the
  // committed hive directly.
  if (!held) return Code(ERROR_INVALID_HANDLE);
  // The new handle shares ownership of the transaction, so later calls through that handle work
  // inside it.
  return CreateKey(key, subKey, access, result, disposition, held);
}

WINBASEAPI LONG RegOpenKeyTransactedW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result,
                                      HANDLE transaction, PVOID)
{
  if (result != nullptr) *result = nullptr;
  std::shared_ptr<regstore::Transaction> held = regstore::TransactionOfHandle(transaction);
  if (!held) return Code(ERROR_INVALID_HANDLE);
  return OpenKey(key, regstore::FromNullable(subKey), access, result, held);
}

WINBASEAPI LONG RegDeleteKeyTransactedW(HKEY key, LPCWSTR subKey, REGSAM, DWORD, HANDLE transaction, PVOID)
{
  std::shared_ptr<regstore::Transaction> held = regstore::TransactionOfHandle(transaction);
  // Without this, an unknown transaction handle would turn into an ordinary deletion that takes
  // effect outside any transaction.
  if (!held) return Code(ERROR_INVALID_HANDLE);
  return DeleteKey(key, subKey, held);
}
