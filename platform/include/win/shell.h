// Shell, HTML help and COM calls of the headless layer: ShellExecuteW and HtmlHelpW record what they were asked
// (nothing is opened), COM objects come from factories that tests and the host register.
#pragma once

#include "win/user.h"

// ---- Shell ---------------------------------------------------------------------------------------------------

constexpr int SE_ERR_NOASSOC = 31;
// Records the call and answers 42 (success, above 32) unless plat_SetShellExecuteAnswer set another answer.
WINBASEAPI HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                   int show);
WINBASEAPI void plat_SetShellExecuteAnswer(INT_PTR answer);
// Calls recorded since the last reset: verb, file and parameters (null fields as empty), show command.
WINBASEAPI DWORD plat_GetShellExecuteCount();
WINBASEAPI BOOL plat_GetShellExecute(DWORD index, LPWSTR verb, int verbCapacity, LPWSTR file, int fileCapacity,
                                     LPWSTR parameters, int parametersCapacity, int* show);
WINBASEAPI void plat_ResetShellExecute();

// The desktop: a pseudo window that IsWindow accepts and whose rectangle is the screen.
WINBASEAPI HWND GetDesktopWindow();

// ---- HTML help -----------------------------------------------------------------------------------------------

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_DISPLAY_TEXT_POPUP = 0x000E;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_TP_HELP_CONTEXTMENU = 0x0010;
constexpr UINT HH_TP_HELP_WM_HELP = 0x0011;
constexpr UINT HH_CLOSE_ALL = 0x0012;
constexpr UINT HH_GET_WIN_HANDLE = 0x0020;
// Records the call. A command that shows help opens the help window (a hidden window of class "HH Parent" on
// the calling thread) and answers it; HH_GET_WIN_HANDLE answers it while open, else null; HH_CLOSE_ALL closes
// it and answers null; other commands answer null.
WINBASEAPI HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
WINBASEAPI DWORD plat_GetHtmlHelpCount();
WINBASEAPI BOOL plat_GetHtmlHelp(DWORD index, LPWSTR file, int fileCapacity, UINT* command, DWORD_PTR* data);
WINBASEAPI void plat_ResetHtmlHelp();

// ---- COM -----------------------------------------------------------------------------------------------------

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
struct IUnknown;
using LPUNKNOWN = IUnknown*;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

// Per thread: S_OK the first time, S_FALSE for each nested call, RPC_E_CHANGED_MODE for another model.
WINBASEAPI HRESULT CoInitialize(LPVOID reserved);
WINBASEAPI HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
WINBASEAPI void CoUninitialize();
// The object from the registered factory of the class: CO_E_NOTINITIALIZED before CoInitialize,
// CLASS_E_NOAGGREGATION with an outer object, REGDB_E_CLASSNOTREG for a class without factory (*object null).
WINBASEAPI HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);
WINBASEAPI BOOL IsEqualGUID(const GUID& a, const GUID& b);

using PLAT_COM_FACTORY = HRESULT (*)(void* context, const IID* iid, void** object);
// Registers (or with a null factory removes) the factory of a class for the whole process.
WINBASEAPI void plat_RegisterComFactory(const CLSID* clsid, PLAT_COM_FACTORY factory, void* context);
WINBASEAPI void plat_ClearComFactories();
