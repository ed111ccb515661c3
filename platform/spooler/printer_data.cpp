// Printer data: named values under keys of a printer ("PrinterDriverData" by default, "DsDriver", ...), with
// the Windows size protocol and error codes.
#include <algorithm>

#include "spooler_internal.h"
#include "win/registry.h"

namespace {

using spool::PrinterHandle;

// Runs fn(view, key) on a printer-data key of the handle's printer. Writing needs administrative access and
// creates the key; reading a missing key answers ERROR_FILE_NOT_FOUND.
template <typename Fn>
DWORD WithDataKey(HANDLE hPrinter, LPCWSTR keyName, bool write, Fn&& fn)
{
  // Whatever LookupHandle does to the last error is undone before the result is examined, so the
  // return value is how a caller learns of a failure.
  const DWORD lastError = GetLastError();  // these calls answer their code and keep the last error
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  SetLastError(lastError);
  // A server handle has no printer and so no data keys; it gets the same answer as an unknown
  // handle.
  if (handle == nullptr || handle->server) return ERROR_INVALID_HANDLE;
  if (keyName == nullptr || *keyName == 0) return ERROR_INVALID_PARAMETER;
  // Access is checked before the store is opened, so a refused write creates no key.
  if (write && !spool::MayAdminister(*handle)) return ERROR_ACCESS_DENIED;
  std::vector<std::u16string> parts;
  if (!regstore::SplitPath(keyName, parts) || parts.empty()) return ERROR_INVALID_PARAMETER;
  // With kDataKey in front the walk starts in the data subtree: "DsDriver" becomes kDataKey, then
  // DsDriver. That keeps data keys apart from the printer's own values such as Name and Status.
  parts.insert(parts.begin(), spool::kDataKey);
  LONG rc = regstore::Transact(
      spool::Store(),
      [&](regstore::View& view) -> LONG {
        // The printer is looked up inside the transaction because it may have been deleted since
        // the handle was opened.
        regstore::Key* printer = spool::HandlePrinterKey(view, *handle);
        if (printer == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
        // WalkCreate adds missing steps of the path, while Walk leaves the store as it is and
        // yields null for them.
        regstore::Key* key =
            write ? regstore::WalkCreate(view, *printer, parts, nullptr) : regstore::Walk(*printer, parts);
        if (key == nullptr) return static_cast<LONG>(write ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
        return static_cast<LONG>(fn(view, *key));
      },
      !write);
  return static_cast<DWORD>(rc);
}

// Type and size are stored before the size check, so a call that fails still learns what to
// allocate. A 10-byte value with nSize 4 sets *pcbNeeded to 10, copies nothing and returns
// ERROR_MORE_DATA.
DWORD AnswerValue(DWORD type, const std::vector<BYTE>& data, LPDWORD pType, LPBYTE pData, DWORD nSize,
                  LPDWORD pcbNeeded)
{
  if (pType != nullptr) *pType = type;
  *pcbNeeded = static_cast<DWORD>(data.size());
  if (nSize < data.size()) return ERROR_MORE_DATA;
  // An empty value passes the size check with nSize 0, where pData may be null, and memcpy must
  // not get a null pointer.
  if (!data.empty()) std::memcpy(pData, data.data(), data.size());
  return ERROR_SUCCESS;
}

DWORD GetData(HANDLE hPrinter, LPCWSTR keyName, const std::u16string& valueName, LPDWORD pType, LPBYTE pData,
              DWORD nSize, LPDWORD pcbNeeded, bool ansi)
{
  // A null pData is accepted with nSize 0, which is how a caller asks for the size alone.
  if (pcbNeeded == nullptr || (pData == nullptr && nSize != 0)) return ERROR_INVALID_PARAMETER;
  return WithDataKey(hPrinter, keyName, false, [&](regstore::View&, regstore::Key& key) -> DWORD {
    regstore::Value* v = regstore::FindValue(key, valueName);
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    // The three string types are converted before AnswerValue sees them, so both the size check
    // and *pcbNeeded count ANSI bytes. Other types, such as REG_DWORD, go out unchanged for either
    // kind of caller.
    if (ansi && (v->type == REG_SZ || v->type == REG_EXPAND_SZ || v->type == REG_MULTI_SZ)) {
      return AnswerValue(v->type, regstore::WideBytesToAnsi(v->data.data(), v->data.size()), pType, pData, nSize,
                         pcbNeeded);
    }
    return AnswerValue(v->type, v->data, pType, pData, nSize, pcbNeeded);
  });
}

DWORD SetData(HANDLE hPrinter, LPCWSTR keyName, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD bytes)
{
  // The limits are tested before WithDataKey runs, so a rejected value does not leave a newly
  // created key behind. A null pointer is fine for data of zero bytes.
  if (valueName == nullptr || (data == nullptr && bytes != 0) || bytes > regstore::kMaxValueBytes ||
      std::char_traits<char16_t>::length(valueName) > REG_MAX_VALUE_NAME) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::u16string name(valueName);
  return WithDataKey(hPrinter, keyName, true, [&](regstore::View& view, regstore::Key& key) -> DWORD {
    regstore::PutValue(view, key, name, type, data, bytes);
    return ERROR_SUCCESS;
  });
}

DWORD DeleteData(HANDLE hPrinter, LPCWSTR keyName, LPCWSTR valueName)
{
  if (valueName == nullptr) return ERROR_INVALID_PARAMETER;
  const std::u16string name(valueName);
  // Deleting takes the writing path and so needs administrative access. Since that path creates a
  // missing key, an unknown key and an unknown value both end in ERROR_FILE_NOT_FOUND.
  return WithDataKey(hPrinter, keyName, true, [&](regstore::View& view, regstore::Key& key) -> DWORD {
    return regstore::RemoveValue(view, key, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

}  // namespace

// Opens a batch on the whole store; the handle is merely checked for validity, so a server handle
// will do here although WithDataKey refuses one. Pair it with plat_EndPrinterDataBatch on the same
// thread.
WINBASEAPI DWORD plat_BeginPrinterDataBatch(HANDLE hPrinter)
{
  const DWORD lastError = GetLastError();
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  SetLastError(lastError);
  if (handle == nullptr) return ERROR_INVALID_HANDLE;
  return static_cast<DWORD>(regstore::BeginBatch(spool::Store()));
}

WINBASEAPI DWORD plat_EndPrinterDataBatch(HANDLE hPrinter, BOOL commit)
{
  (void)hPrinter;  // the batch belongs to the thread and the store, whatever became of the handle
  return static_cast<DWORD>(regstore::EndBatch(spool::Store(), commit != FALSE));
}

WINBASEAPI DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                 LPDWORD pcbNeeded)
{
  return GetData(hPrinter, SPLREG_DEFAULT_KEY, regstore::FromNullable(pValueName), pType, pData, nSize, pcbNeeded,
                 false);
}

WINBASEAPI DWORD GetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                 LPDWORD pcbNeeded)
{
  // The name is widened first because values are stored under UTF-16 names; a null name is looked
  // up as the empty one.
  const std::u16string name = pValueName != nullptr ? regstore::AnsiToWide(pValueName) : std::u16string();
  return GetData(hPrinter, SPLREG_DEFAULT_KEY, name, pType, pData, nSize, pcbNeeded, true);
}

WINBASEAPI DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                   LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded)
{
  return GetData(hPrinter, pKeyName, regstore::FromNullable(pValueName), pType, pData, nSize, pcbNeeded, false);
}

WINBASEAPI DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData)
{
  return SetData(hPrinter, SPLREG_DEFAULT_KEY, pValueName, Type, pData, cbData);
}

WINBASEAPI DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                   const BYTE* pData, DWORD cbData)
{
  return SetData(hPrinter, pKeyName, pValueName, Type, pData, cbData);
}

WINBASEAPI DWORD DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName)
{
  return DeleteData(hPrinter, SPLREG_DEFAULT_KEY, pValueName);
}

WINBASEAPI DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName)
{
  return DeleteData(hPrinter, pKeyName, pValueName);
}

// Works in two modes: with both buffer sizes zero it reports the sizes that fit any value of the
// key, otherwise it returns the value at dwIndex. A caller sizes once, then counts dwIndex up from
// 0 until ERROR_NO_MORE_ITEMS.
WINBASEAPI DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                  LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData)
{
  if (pcbValueName == nullptr || pcbData == nullptr || (pValueName == nullptr && cbValueName != 0) ||
      (pData == nullptr && cbData != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  return WithDataKey(hPrinter, SPLREG_DEFAULT_KEY, false, [&](regstore::View&, regstore::Key& key) -> DWORD {
    if (cbValueName == 0 && cbData == 0) {
      // The sizing call: the largest name (bytes with its terminator) and the largest data of the key.
      if (dwIndex >= key.values.size()) return ERROR_NO_MORE_ITEMS;
      // The two maxima may come from different values. With "A" holding 4 bytes and "Port" holding
      // 2, name becomes (4 + 1) * 2 = 10 and data becomes 4, so one pair of buffers serves the
      // whole loop.
      std::size_t name = 0;
      std::size_t data = 0;
      for (const auto& v : key.values) {
        name = std::max(name, (v.name.size() + 1) * sizeof(WCHAR));
        data = std::max(data, v.data.size());
      }
      *pcbValueName = static_cast<DWORD>(name);
      *pcbData = static_cast<DWORD>(data);
      // A successful sizing call also ends in ERROR_MORE_DATA, since no value was delivered.
      return ERROR_MORE_DATA;
    }
    // The index is a position in key.values, and each call is a transaction of its own, so
    // changing the key between calls can change which value an index means.
    if (dwIndex >= key.values.size()) return ERROR_NO_MORE_ITEMS;
    const regstore::Value& v = key.values[dwIndex];
    const std::size_t nameBytes = (v.name.size() + 1) * sizeof(WCHAR);
    *pcbValueName = static_cast<DWORD>(nameBytes);
    *pcbData = static_cast<DWORD>(v.data.size());
    if (pType != nullptr) *pType = v.type;
    // Both buffers must be large enough before either is written; the sizes and the type have been
    // reported by then.
    if (cbValueName < nameBytes || cbData < v.data.size()) return ERROR_MORE_DATA;
    std::memcpy(pValueName, v.name.c_str(), nameBytes);
    if (!v.data.empty()) std::memcpy(pData, v.data.data(), v.data.size());
    return ERROR_SUCCESS;
  });
}

WINBASEAPI DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                    LPDWORD pcbEnumValues, LPDWORD pnEnumValues)
{
  if (pcbEnumValues == nullptr || pnEnumValues == nullptr || (pEnumValues == nullptr && cbEnumValues != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  *pnEnumValues = 0;
  // The values are copied out of the transaction, so the packing below works on a fixed snapshot
  // and does not touch the store.
  std::vector<regstore::Value> values;
  DWORD rc = WithDataKey(hPrinter, pKeyName, false, [&](regstore::View&, regstore::Key& key) -> DWORD {
    values = key.values;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  // The strings and blobs are packed even when base is null, because that pass measures the space;
  // just the copy of the entry is skipped.
  auto fill = [&](spool::Packer& packer, BYTE* base) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      PRINTER_ENUM_VALUESW entry{};
      entry.pValueName = packer.String(values[i].name);
      entry.cbValueName = static_cast<DWORD>((values[i].name.size() + 1) * sizeof(WCHAR));
      entry.Type = values[i].type;
      entry.pData = packer.Blob(values[i].data.data(), values[i].data.size(), sizeof(void*));
      entry.cbData = static_cast<DWORD>(values[i].data.size());
      // The entries form an array at the start of the buffer. Each is built locally and copied
      // bytewise, as a BYTE pointer from the caller promises no alignment.
      if (base != nullptr) std::memcpy(base + i * sizeof entry, &entry, sizeof entry);
    }
  };
  DWORD needed = 0;
  const DWORD lastError = GetLastError();  // these calls answer their code and keep the last error
  const BOOL packed =
      spool::PackAnswer(sizeof(PRINTER_ENUM_VALUESW) * values.size(), pEnumValues, cbEnumValues, &needed, fill);
  // PackAnswer reports its reason through the last error, so it has to be read before the caller's
  // value is put back.
  const DWORD packError = GetLastError();
  SetLastError(lastError);
  if (!packed) {
    *pcbEnumValues = needed;
    // The data functions signal a short buffer with ERROR_MORE_DATA, so the packer's code is
    // translated. *pnEnumValues stays 0 on this path.
    return packError == ERROR_INSUFFICIENT_BUFFER ? ERROR_MORE_DATA : packError;
  }
  *pcbEnumValues = needed;
  *pnEnumValues = static_cast<DWORD>(values.size());
  return ERROR_SUCCESS;
}
