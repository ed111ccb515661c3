// The client of the device-configuration library that the model database names: sessions with the library,
// device attributes and tray reports turned into setting values by the model's mapping, tray, condition, paper
// and media-name records, the device's network address and its web page.
#pragma once

#include "ui/core/page_tables.h"
#include "win/types.h"

struct DriverContext;
struct DeviceConfigSession;
struct ModelRecord;

// Session modes.
constexpr int ADC_MODE_RETRIEVE = 1;   // configuration retrieval
constexpr int ADC_MODE_ADDRESS = 2;    // address lookup
constexpr int ADC_MODE_QUICK = 3;      // quick retrieval: options from the stored settings

// Value kinds of adc_GetDeviceValue.
constexpr int ADC_VALUE_BOOLEAN = 1;
constexpr int ADC_VALUE_INTEGER = 4;
constexpr int ADC_VALUE_UINTEGER = 5;
constexpr int ADC_VALUE_STRING = 6;

constexpr int ADC_TEXT_CHARS = 256;          // a text read from the device, terminator included
constexpr int ADC_USER_PAPER_ROWS = 20;      // rows of the user paper size table
constexpr int ADC_RECORDS_PER_TRAY = 8;      // room in the tray record array for each device tray report

// Setting ids of the device's identity.
constexpr WORD ADC_ID_COMMUNITY_NAME = 8212;
constexpr WORD ADC_ID_NETWORK_ADDRESS = 8213;
constexpr WORD ADC_ID_SNMP_VERSION = 8214;

// What a retrieval found; every array and every text the records hold is owned by the result
// (adc_FreeRetrievalResult). Records with setting id 0 are unused.
struct DeviceConfigResult {
  SettingValue* networkAddress;   // 8213, type 6; mode 1 only, else null
  SettingValue* communityName;    // 8212, type 6; mode 1 with capability bit 49, else null
  SettingValue* snmpVersion;      // 8214, type 8, size 1; mode 1 with capability bit 57, else null
  DWORD optionCount;
  SettingValue* options;          // mapping records of category 3
  DWORD trayCount;                // 8 x the number of device tray reports
  SettingValue* trays;
  DWORD otherCount;
  SettingValue* others;           // mapping records of every other category
};

// A user paper size handed to a retrieval, tenths of a millimetre.
struct DeviceUserPaperSize {
  WORD paperCode;
  DWORD width;
  DWORD length;
};

// The texts a session is opened with (borrowed; wide here, turned into ANSI at the library's boundary).
struct DeviceConfigRequest {
  LPCWSTR portName;
  LPCWSTR deviceName;        // text of setting 259
  LPCWSTR printerName;       // text of setting 1
  LPCWSTR libraryPath;       // full wide path of the library in the driver folder
  LPCWSTR deviceFile;        // model file name of selector 7
  LPCWSTR deviceDataFile;    // model file name of selector 8
  LPCWSTR headerText;        // model header string item 37, index 0
  DriverContext* driver;     // the model whose capabilities decide the optional attributes
};

// Asks the device (mode 1), or the stored settings (mode 3), for its options and trays and maps them into
// setting values. 1 with a new result in *result; 0 with nothing on any failure (a session that cannot open,
// a failed read, memory). `userSizes` holds `userSizeCount` sizes matched against the trays' paper.
int adc_RetrieveDeviceConfiguration(HWND owner, DriverContext* driver, LPCWSTR portName, LPCWSTR deviceName,
                                    LPCWSTR printerName, void* printerData, DWORD userSizeCount,
                                    const DeviceUserPaperSize* userSizes, int mode, LPCWSTR storedAddress,
                                    DeviceConfigResult** result);
// Frees a retrieval result with its arrays and texts. 0 for null, else 1.
int adc_FreeRetrievalResult(DeviceConfigResult* result);

// Looks the device's network address up (a mode-2 session that tries `storedAddress` first) into `address`
// (256 characters). 1, 0 on failure.
int adc_LookupNetworkAddress(HWND window, DriverContext* driver, LPCWSTR portName, LPCWSTR deviceName,
                             LPCWSTR printerName, LPCWSTR storedAddress, WCHAR* address);
// Opens the device's own web page for the sheet of `page`: the address is looked up with settings 8213, 259
// and 1 of the page's current settings and the sheet's port name, and opened with the shell's "open" verb
// only when it is a host name or an IP literal. 1 when the shell answers more than 32, else 0.
int adc_OpenDeviceWebPage(HWND page);
// The page address of a device-reported network address: "http://" + host + "/", an IPv6 literal in
// brackets. 1, 0 when the address is not a plain host name, IPv4 or IPv6 literal, or `url` (of `capacity`
// characters) is too small.
int adc_BuildWebPageAddress(LPCWSTR address, WCHAR* url, DWORD capacity);

// A row of the user paper size table. Index 0 with all four outs null: the index becomes 20, answer 1.
// Index 1-20: the row's code and the width, length and name settings read from the PrinterData (the name
// points into it). 0 for other indexes or a failed read.
int adc_GetUserPaperSizeEntry(DWORD* index, void* printerData, WORD* paperCode, DWORD* width, DWORD* length,
                              const WCHAR** name);

// ---- Sessions ------------------------------------------------------------------------------------------

// Opens a session: the library is loaded from the request's library path (a first path is remembered for the
// process; another path fails), opened, given language, mode and the optional address, and the device selected. The
// library stays loaded until adc_CloseDeviceConfigSession. Null on any failure.
DeviceConfigSession* OpenDeviceConfigSession(HWND window, const DeviceConfigRequest* request, int mode,
                                             LPCWSTR address);
// Closes the device and frees the library. 1, 0 for null.
int adc_CloseDeviceConfigSession(DeviceConfigSession* session);
// Reads an attribute: kinds 1, 4, 5 into a DWORD, kind 6 into 256 characters. 1 when the library answers
// 0 or 8 (and the text fits), else 0.
int adc_GetDeviceValue(int kind, DeviceConfigSession* session, LPCWSTR attribute, WORD index, void* value);
// The full wide path of the model's library in the driver folder (`capacity` characters). 1, 0 when the
// model names no library, the name is not a bare file name, or the path does not fit.
int adc_GetLibraryPath(DriverContext* driver, WCHAR* path, DWORD capacity);

// ---- Mapping rules (exposed for the options page and the tests) -------------------------------------------

// A paper of the model (record type 10), tenths of a millimetre.
struct DeviceModelPaper {
  WORD code;
  WORD width;
  WORD length;
};

// A tray of the model (record type 5) with the device's number for it (0 when no condition record gives one).
struct DeviceModelTray {
  WORD sourceValue;
  WORD deviceTray;
  WORD minWidth, minLength, maxWidth, maxLength;   // custom size range, tenths of a millimetre
  const WORD* papers;                              // the paper codes the tray accepts
  DWORD paperCount;
};

// The paper code of a tray report (dimensions in thousandths of a millimetre) by the size rule: 273 for an
// unknown dimension, a model paper the tray accepts exactly or within 1 mm, a user size within 1 mm, 275 within
// the tray's custom range, else 273.
WORD adc_ResolveTrayPaperSize(const DeviceModelTray* tray, const DeviceModelPaper* papers, DWORD paperCount,
                              LONG shorter, LONG longer, DWORD userSizeCount, const DeviceUserPaperSize* userSizes);
// The full path of a library named by the model in the folder `directory` (with its trailing separator):
// 1, 0 when the name is empty, not a bare file name (a separator, a drive colon, "..") or does not fit.
int adc_JoinLibraryPath(LPCWSTR directory, LPCWSTR fileName, WCHAR* path, DWORD capacity);
// The condition list of a type-23 record evaluated against the retrieved option records: the number of true
// conditions of the group that decided (true when positive), 1 for an empty list, 0 false, -1 error.
int EvaluateTrayConditions(const ModelRecord* conditionRecord, const SettingValue* options, DWORD optionCount);
