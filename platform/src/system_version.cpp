// Operating-system version answers (GetVersionEx, VerifyVersionInfo) and their seam.
#include <cstring>
#include <mutex>

#include "win/error.h"
#include "win/system.h"

namespace {

constexpr DWORD kDefaultMajor = 10;
constexpr DWORD kDefaultMinor = 0;
constexpr DWORD kDefaultBuild = 19045;
constexpr int kConditionBits = 3;  // each type bit's condition takes three bits of the mask
// Mask for one condition after shifting; the value 0 in a field means that no condition was set
// for that type.
constexpr ULONGLONG kConditionField = 0x7;
// Only type bits 0 to 7 are looked at, so the conditions fill the lowest 8 * 3 = 24 bits of the
// mask.
constexpr int kTypeBits = 8;

struct VersionState {
  DWORD major = kDefaultMajor;
  DWORD minor = kDefaultMinor;
  DWORD build = kDefaultBuild;
  DWORD platform = VER_PLATFORM_WIN32_NT;
  bool readable = true;
};

std::mutex g_versionLock;
VersionState g_version;

// Copies the state under the lock, so a caller sees version numbers that belong together even if
// another thread changes them meanwhile.
VersionState Current()
{
  std::lock_guard<std::mutex> guard(g_versionLock);
  return g_version;
}

OSVERSIONINFOEXW CurrentInfo(const VersionState& v)
{
  // Zero initialisation supplies the fields not set below: service pack 0.0 and an empty
  // service-pack text.
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = v.major;
  info.dwMinorVersion = v.minor;
  info.dwBuildNumber = v.build;
  info.dwPlatformId = v.platform;
  info.wSuiteMask = VER_SUITE_SINGLEUSERTS;
  info.wProductType = VER_NT_WORKSTATION;
  return info;
}

int TypeIndex(DWORD typeBit)
{
  for (int i = 0; i < kTypeBits; ++i)
    if (typeBit == (1u << i)) return i;
  return -1;
}

// typeBit must be exactly one of the eight known bits, as TypeIndex answers -1 for anything else
// and a negative shift is undefined. The bit 0x4 has index 2, so its condition sits in bits 6 to
// 8.
BYTE ConditionOf(ULONGLONG mask, DWORD typeBit)
{
  return static_cast<BYTE>((mask >> (TypeIndex(typeBit) * kConditionBits)) & kConditionField);
}

// Whether `actual condition wanted` holds; AND and OR are the suite-mask conditions.
bool Holds(ULONGLONG actual, ULONGLONG wanted, BYTE condition)
{
  switch (condition) {
    case VER_EQUAL: return actual == wanted;
    case VER_GREATER: return actual > wanted;
    case VER_GREATER_EQUAL: return actual >= wanted;
    case VER_LESS: return actual < wanted;
    case VER_LESS_EQUAL: return actual <= wanted;
    // VER_AND asks for all wanted bits, VER_OR for at least one. With no wanted bits the first
    // holds and the second does not.
    case VER_AND: return (actual & wanted) == wanted;
    case VER_OR: return (actual & wanted) != 0;
    default: return false;
  }
}

}  // namespace

WINBASEAPI BOOL GetVersionExW(LPOSVERSIONINFOW info)
{
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = 0;
  // The size is the first member of both structures, so it can be read before it is known which
  // one the caller passed. It then limits how much is written.
  std::memcpy(&size, info, sizeof(size));
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const VersionState v = Current();
  if (!v.readable) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  OSVERSIONINFOEXW full = CurrentInfo(v);
  // CurrentInfo put the long form's size here; the caller must get back the size it passed in.
  full.dwOSVersionInfoSize = size;
  std::memcpy(info, &full, size);  // the short form is the long one's prefix
  return TRUE;
}

WINBASEAPI BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = 0;
  std::memcpy(&size, info, sizeof(size));
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const VersionState v = Current();
  if (!v.readable) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  const OSVERSIONINFOEXW w = CurrentInfo(v);
  // Built field by field, because the service-pack text has narrower characters here and the
  // members after it lie at other offsets than in the wide structure.
  OSVERSIONINFOEXA a{};
  a.dwOSVersionInfoSize = size;
  a.dwMajorVersion = w.dwMajorVersion;
  a.dwMinorVersion = w.dwMinorVersion;
  a.dwBuildNumber = w.dwBuildNumber;
  a.dwPlatformId = w.dwPlatformId;
  a.wServicePackMajor = w.wServicePackMajor;
  a.wServicePackMinor = w.wServicePackMinor;
  a.wSuiteMask = w.wSuiteMask;
  a.wProductType = w.wProductType;
  std::memcpy(info, &a, size);  // the service-pack text is empty in both forms
  return TRUE;
}

WINBASEAPI ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition)
{
  for (int i = 0; i < kTypeBits; ++i) {
    if ((typeMask & (1u << i)) == 0) continue;
    const int shift = i * kConditionBits;
    // Clears the field before filling it, so a second call for the same type replaces the
    // condition instead of mixing bits. For type bit 0x2 and condition 3 the shift is 3 and the
    // field becomes 0x18.
    conditionMask = (conditionMask & ~(kConditionField << shift)) | (static_cast<ULONGLONG>(condition & kConditionField) << shift);
  }
  return conditionMask;
}

WINBASEAPI BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask)
{
  if (info == nullptr || typeMask == 0 || conditionMask == 0) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  // Each tested type needs a condition. This is settled before any comparison, so a missing one is
  // reported as a bad argument and not as a version mismatch.
  for (int i = 0; i < kTypeBits; ++i)
    if ((typeMask & (1u << i)) != 0 && ConditionOf(conditionMask, 1u << i) == 0) {
      SetLastError(ERROR_BAD_ARGUMENTS);
      return FALSE;
    }
  const VersionState v = Current();
  if (!v.readable) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  const OSVERSIONINFOEXW sys = CurrentInfo(v);

  // Major, minor and service-pack numbers: the first tested field that differs decides, with its condition;
  // when all tested ones are equal, the last one's condition decides whether equality is enough.
  struct Level {
    DWORD type;
    ULONGLONG actual;
    ULONGLONG wanted;
  };
  const Level levels[] = {
      {VER_MAJORVERSION, sys.dwMajorVersion, info->dwMajorVersion},
      {VER_MINORVERSION, sys.dwMinorVersion, info->dwMinorVersion},
      {VER_SERVICEPACKMAJOR, sys.wServicePackMajor, info->wServicePackMajor},
      {VER_SERVICEPACKMINOR, sys.wServicePackMinor, info->wServicePackMinor},
  };
  bool ok = true;
  bool decided = false;
  BYTE lastCondition = 0;
  // The order of the rows is the order of significance. On 10.0, asking for at least 6.1 succeeds:
  // 10 against 6 decides, and the minor numbers 0 and 1 are never compared.
  for (const Level& l : levels) {
    if ((typeMask & l.type) == 0 || decided) continue;
    const BYTE c = ConditionOf(conditionMask, l.type);
    lastCondition = c;
    if (l.actual != l.wanted) {
      ok = Holds(l.actual, l.wanted, c);
      decided = true;
    }
  }
  // With all tested numbers equal, comparing 0 with 0 shows whether the condition admits equality:
  // asking for 10.0 on 10.0 passes with VER_GREATER_EQUAL and fails with VER_GREATER. A
  // lastCondition of 0 means none of these types was tested, and ok stays true.
  if (!decided && lastCondition != 0) ok = Holds(0, 0, lastCondition);

  const Level others[] = {
      {VER_BUILDNUMBER, sys.dwBuildNumber, info->dwBuildNumber},
      {VER_PLATFORMID, sys.dwPlatformId, info->dwPlatformId},
      {VER_SUITENAME, sys.wSuiteMask, info->wSuiteMask},
      {VER_PRODUCT_TYPE, sys.wProductType, info->wProductType},
  };
  // These are compared one by one, whatever the version numbers decided, and a single failure is
  // enough to refuse.
  for (const Level& l : others)
    if ((typeMask & l.type) != 0 && !Holds(l.actual, l.wanted, ConditionOf(conditionMask, l.type))) ok = false;

  if (!ok) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

WINBASEAPI void plat_SetOsVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId)
{
  // One lock covers all four assignments, so no reader sees a mix of old and new numbers. Whether
  // the version is readable stays as it was.
  std::lock_guard<std::mutex> guard(g_versionLock);
  g_version.major = major;
  g_version.minor = minor;
  g_version.build = build;
  g_version.platform = platformId;
}

WINBASEAPI void plat_SetOsVersionReadable(BOOL readable)
{
  std::lock_guard<std::mutex> guard(g_versionLock);
  g_version.readable = readable != FALSE;
}

WINBASEAPI void plat_ResetOsVersion()
{
  std::lock_guard<std::mutex> guard(g_versionLock);
  // Also makes the version readable again, since that flag is part of the state.
  g_version = VersionState{};
}
