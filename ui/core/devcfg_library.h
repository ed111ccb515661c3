// The calls of the outside device-configuration library as this driver makes them: export names, their
// signatures (ANSI texts throughout), the attribute names and the layout of a tray-information record.
#pragma once

#include <cstddef>

#include "win/types.h"

// Statuses: 0 and 8 mean success unless a call says otherwise; a missing export answers 1.
constexpr DWORD DCL_STATUS_OK = 0;
constexpr DWORD DCL_STATUS_OK_WARNING = 8;
constexpr DWORD DCL_STATUS_NO_EXPORT = 1;

constexpr int DCL_STRING_BYTES = 264;       // buffer of QVWENR_GetValueString
constexpr int DCL_TRAY_INFO_BYTES = 568;    // buffer of QVWENR_GetInputTrayInfo

// Fields of the tray-information record the driver reads.
constexpr size_t DCL_TRAY_FIRST_DIMENSION = 8;    // i32, thousandths of a millimetre, negative unknown
constexpr size_t DCL_TRAY_SECOND_DIMENSION = 12;  // i32
constexpr size_t DCL_TRAY_PAPER_TYPE = 424;       // ANSI, up to the field's end
constexpr size_t DCL_TRAY_PAPER_TYPE_BYTES = 64;
constexpr size_t DCL_TRAY_MEDIA = 488;            // ANSI, up to the field's end
constexpr size_t DCL_TRAY_MEDIA_BYTES = 80;
static_assert(DCL_TRAY_MEDIA == DCL_TRAY_PAPER_TYPE + DCL_TRAY_PAPER_TYPE_BYTES);
static_assert(DCL_TRAY_MEDIA + DCL_TRAY_MEDIA_BYTES == DCL_TRAY_INFO_BYTES);

// Attributes.
constexpr char DCL_ATTR_LANGUAGE[] = "_QVWENR_LangId";              // set, 16-bit
constexpr char DCL_ATTR_MODE[] = "_QVWENR_Mode";                   // set, 16-bit
constexpr char DCL_ATTR_TRY_ADDRESS[] = "_QVWENR_EWSTryAddress";   // set, text
constexpr char DCL_ATTR_SNMP_VERSION[] = "_QVWENR_SNMPVersion";    // set 32-bit, read integer
constexpr char DCL_ATTR_TIMEOUT[] = "_QVWENR_RetrTimeout";         // set, 32-bit
constexpr char DCL_ATTR_RETRIES[] = "_QVWENR_RetrRetries";         // set, 32-bit
constexpr char DCL_ATTR_COMMUNITY[] = "_QVWENR_CommunityName";     // set and read, text
constexpr char DCL_ATTR_ADDRESS[] = "_QVWENR_NetworkAddress";      // read, text

// Exports.
constexpr char DCL_EXPORT_OPEN[] = "QVWENR_OpenDevice";
constexpr char DCL_EXPORT_SET[] = "QVWENR_SetAttribute";
constexpr char DCL_EXPORT_SELECT[] = "QVWENR_SelectDevice";
constexpr char DCL_EXPORT_BOOLEAN[] = "QVWENR_GetValueBoolean";
constexpr char DCL_EXPORT_INTEGER[] = "QVWENR_GetValueInteger";
constexpr char DCL_EXPORT_UINTEGER[] = "QVWENR_GetValueUInteger";
constexpr char DCL_EXPORT_STRING[] = "QVWENR_GetValueString";
constexpr char DCL_EXPORT_TRAY_COUNT[] = "QVWENR_GetNumberOfInputTrayInfo";
constexpr char DCL_EXPORT_TRAY_INFO[] = "QVWENR_GetInputTrayInfo";
constexpr char DCL_EXPORT_CLOSE[] = "QVWENR_CloseDevice";

extern "C" {
// (model file name of selector 7, of selector 8, 0) -> session handle, null on failure.
typedef HANDLE (*DclOpenDevice)(LPCSTR deviceFile, LPCSTR dataFile, DWORD reserved);
typedef DWORD (*DclSetAttribute)(HANDLE device, LPCSTR name, const void* value);
typedef DWORD (*DclSelectDevice)(HANDLE device, HWND owner, LPCSTR portName, LPCSTR deviceName, LPCSTR headerText);
typedef DWORD (*DclGetValueNumber)(HANDLE device, LPCSTR name, WORD index, DWORD* value);
typedef DWORD (*DclGetValueString)(HANDLE device, LPCSTR name, WORD index, char* buffer);
typedef DWORD (*DclGetTrayCount)(HANDLE device, DWORD* count);
typedef DWORD (*DclGetTrayInfo)(HANDLE device, WORD index, BYTE* buffer);
typedef DWORD (*DclCloseDevice)(HANDLE device);
}
