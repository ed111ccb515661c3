// Printer DCs: creation with the configuration module's document events and the graphics module's device,
// documents and pages, escapes, device capabilities; the logical objects and the state of every DC of the
// front (printer and raster), its page transform and its recorder.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "engine_internal.h"
#include "eng_gdi_front.h"
#include "gdi_print_hooks.h"
#include "win/error.h"
#include "win/module.h"
#include "win/spooler.h"

namespace {

// dmSize and dmDriverExtra are both WORDs, so their sum can reach 131070. CopyDevmode treats any
// total above 65536 as malformed.
constexpr DWORD kMaxDevmodeBytes = 0x10000;  // far above any DEVMODE a driver hands over
constexpr LONG kMmPerInchTimes10 = 254;

// Recursive because the entry points call each other while holding it: EndDoc calls EndPage,
// DeletePrinterDc calls AbortDoc, and SelectFrontObject calls SelectClipRgn. A plain mutex would
// deadlock on the second lock.
std::recursive_mutex g_frontLock;
// The key is the address of the owned record, and that same address is the HDC given to the
// caller. A handle is looked up here before use, so an unknown one is refused without being
// dereferenced.
std::unordered_map<const void*, std::unique_ptr<PrinterDc>> g_dcs;
// Keyed like g_dcs, with the record's address as the handle. Stock objects and the default font
// live here too, so FindObject finds them like created ones.
std::unordered_map<const void*, std::unique_ptr<FrontObject>> g_objects;
// The state of the layer's raster DCs, made at a DC's first use and dropped when it goes.
std::unordered_map<const void*, std::unique_ptr<RasterDc>> g_rasterDcs;

using Guard = std::lock_guard<std::recursive_mutex>;

// ---- Stock objects ----

FrontObject* Stock(int index)
{
  // Caches raw pointers while g_objects owns the records. The pointers stay good because
  // DeleteFrontObject does not erase an object marked as stock.
  static FrontObject* table[NULL_PEN + 1] = {};
  if (index < 0 || index > NULL_PEN) return nullptr;
  if (table[index] != nullptr) return table[index];
  auto object = std::make_unique<FrontObject>();
  object->stock = true;
  switch (index) {
    case WHITE_BRUSH: object->kind = FrontKind::Brush; object->colour = 0x00FFFFFF; break;
    case BLACK_BRUSH: object->kind = FrontKind::Brush; object->colour = 0; break;
    case NULL_BRUSH: object->kind = FrontKind::Brush; object->brushStyle = BS_NULL; break;
    case WHITE_PEN: object->kind = FrontKind::Pen; object->colour = 0x00FFFFFF; break;
    case BLACK_PEN: object->kind = FrontKind::Pen; object->colour = 0; break;
    case NULL_PEN: object->kind = FrontKind::Pen; object->penStyle = PS_NULL; break;
    // An index inside the range but without a case here answers null. The half-built object is
    // freed by its unique_ptr and nothing is cached.
    default: return nullptr;
  }
  table[index] = object.get();
  // std::move is only a cast and the map takes the pointer inside emplace, after both arguments
  // are evaluated, so object.get() still yields the address.
  g_objects.emplace(object.get(), std::move(object));
  return table[index];
}

FrontObject* DefaultFont()
{
  // The initializer runs once, at the first call. The same font is the starting font of each new
  // DC state and the answer for DEVICE_DEFAULT_FONT.
  static FrontObject* font = [] {
    auto object = std::make_unique<FrontObject>();
    object->kind = FrontKind::Font;
    object->stock = true;
    static constexpr char16_t kFace[] = u"Sans";
    // sizeof kFace counts the terminator: five char16_t, 10 bytes, so the face name ends properly.
    std::memcpy(object->font.lfFaceName, kFace, sizeof kFace);
    object->font.lfWeight = 400;
    FrontObject* raw = object.get();
    g_objects.emplace(raw, std::move(object));
    return raw;
  }();
  return font;
}

// Starting state for printer and raster DCs alike: black pen, white brush and the default font.
// The remaining fields keep the values DcState gives them.
DcState DefaultState()
{
  DcState s;
  s.pen = Stock(BLACK_PEN);
  s.brush = Stock(WHITE_BRUSH);
  s.font = DefaultFont();
  return s;
}

// Takes no lock itself; its callers hold g_frontLock and must keep it for as long as they use the
// pointer, since a delete on another thread frees the record.
FrontObject* FindObject(const void* handle)
{
  auto it = g_objects.find(handle);
  return it == g_objects.end() ? nullptr : it->second.get();
}

template <typename H>
H AddObject(std::unique_ptr<FrontObject> object)
{
  Guard guard(g_frontLock);
  // The address is taken before the move because it becomes the handle. The map owns the record
  // until DeleteFrontObject erases it.
  FrontObject* raw = object.get();
  g_objects.emplace(raw, std::move(object));
  return reinterpret_cast<H>(raw);
}

// ---- Events and driver calls ----

// Asks the configuration module; 0 (not handled) when it has no DrvDocumentEvent.
int DocumentEvent(PrinterDc* dc, HDC handle, int event, ULONG inputSize, void* input, ULONG outputSize,
                  void* output)
{
  if (dc->event == nullptr) return DOCUMENTEVENT_UNSUPPORTED;
  return dc->event(dc->printer, handle, event, inputSize, input, outputSize, output);
}

// The result is null when no driver is loaded, and a driver need not provide each function, so
// callers test it before calling.
template <typename Fn>
Fn Driver(PrinterDc* dc, ULONG index)
{
  return eng_FunctionAs<Fn>(front_DriverFunction(dc, index));
}

// Copies a DEVMODE with its driver extra after checking its sizes; empty for none or a malformed one.
std::vector<BYTE> CopyDevmode(const DEVMODEW* dm)
{
  if (dm == nullptr) return {};
  WORD size = 0;
  WORD extra = 0;
  // The two sizes are read with memcpy at their offsets, so the source needs no alignment and
  // nothing else is touched before the sizes have been checked.
  std::memcpy(&size, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  const DWORD total = static_cast<DWORD>(size) + extra;
  // dmSize must at least reach dmFields, which puts both size fields inside the structure. With
  // dmSize 220 and dmDriverExtra 1000, 1220 bytes are copied; with an extra of 65535 the total is
  // 65755, over the cap, and the answer is empty.
  if (size < offsetof(DEVMODEW, dmFields) || total > kMaxDevmodeBytes) return {};
  const auto* bytes = reinterpret_cast<const BYTE*>(dm);
  return std::vector<BYTE>(bytes, bytes + total);
}

// The printer's stored DEVMODE (level 2), empty when it has none.
std::vector<BYTE> StoredDevmode(HANDLE printer)
{
  DWORD needed = 0;
  // The first call has no buffer and is there only to learn the size; its return value does not
  // matter, just whether needed was filled in.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
  PRINTER_INFO_2W info{};
  std::memcpy(&info, buffer.data(), sizeof info);
  // info is a copy, but its pointers still lead into buffer, so the DEVMODE has to be copied out
  // before buffer goes out of scope.
  return CopyDevmode(info.pDevMode);
}

// The driver's files: the graphics module and the configuration module.
bool DriverFiles(HANDLE printer, std::u16string& graphics, std::u16string& config)
{
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
  DRIVER_INFO_2W info{};
  std::memcpy(&info, buffer.data(), sizeof info);
  // The graphics module is required, while a missing configuration module just leaves config
  // empty. Both paths are copied into strings here because they point into buffer.
  if (info.pDriverPath == nullptr || info.pDriverPath[0] == 0) return false;
  graphics = info.pDriverPath;
  config = info.pConfigFile != nullptr ? info.pConfigFile : u"";
  return true;
}

DEVMODEW* DevmodeOf(std::vector<BYTE>& bytes)
{
  // The pointer leads into the vector and is good only until the vector is resized or destroyed.
  // Empty bytes become null, meaning no DEVMODE.
  return bytes.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(bytes.data());
}

// Enables a device of the DC's driver on the DEVMODE bytes; the surface is locked into *surface.
HDEV EnableDevice(PrinterDc* dc, std::vector<BYTE>& devmode, GDIINFO* gdi, DEVINFO* dev, SURFOBJ** surface)
{
  // Works all or nothing. On success the caller must later unlock *surface and then disable the
  // returned device; on failure the device is already disabled again and *surface is left as it
  // was.
  HDEV hdev = plat_EnableDevice(dc->driver, DevmodeOf(devmode), dc->device.data(), dc->printer, gdi, dev);
  if (hdev == nullptr) return nullptr;
  HSURF hsurf = plat_EnableDeviceSurface(hdev);
  SURFOBJ* so = hsurf != nullptr ? EngLockSurface(hsurf) : nullptr;
  if (so == nullptr) {
    plat_DisableDevice(hdev);
    return nullptr;
  }
  *surface = so;
  return hdev;
}

// Undoes creation in reverse dependency order: the surface before its device, the device before
// the driver module whose code runs while it is disabled, the printer last. Each member is tested
// for null, so a DC that failed halfway can be passed too. Apart from path the members are not
// reset, so call it once per DC.
void ReleaseDevice(PrinterDc* dc)
{
  if (dc->path != nullptr) EngDeletePath(dc->path);
  dc->path = nullptr;
  if (dc->surface != nullptr) EngUnlockSurface(dc->surface);
  if (dc->hdev != nullptr) plat_DisableDevice(dc->hdev);
  if (dc->driver != nullptr) plat_UnloadGraphicsDriver(dc->driver);
  if (dc->config != nullptr) FreeLibrary(dc->config);
  if (dc->printer != nullptr) ClosePrinter(dc->printer);
}

// Opens the printer, finds the driver's files, lets the configuration module adjust the DEVMODE,
// then enables the device and registers the DC. The DC cannot be found by its handle until the
// last step. Once the printer is open, each failure path goes through ReleaseDevice, which copes
// with a partly built DC.
HDC CreatePrinterDc(LPCWSTR device, const DEVMODEW* devmode, bool informationOnly)
{
  if (device == nullptr || device[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_unique<PrinterDc>();
  dc->device = device;
  dc->informationOnly = informationOnly;
  dc->state = DefaultState();
  if (!OpenPrinterW(device, &dc->printer, nullptr)) return nullptr;
  std::u16string graphicsFile;
  std::u16string configFile;
  if (!DriverFiles(dc->printer, graphicsFile, configFile)) {
    ReleaseDevice(dc.get());
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return nullptr;
  }
  // A configuration module that is absent or fails to load is not an error: dc->event stays null
  // and DocumentEvent answers unsupported for the life of the DC.
  if (!configFile.empty()) dc->config = LoadLibraryW(configFile.c_str());
  if (dc->config != nullptr) {
    dc->event = eng_FunctionAs<PFN_DrvDocumentEvent>(GetProcAddress(dc->config, "DrvDocumentEvent"));
  }
  std::vector<BYTE> caller = CopyDevmode(devmode);
  // A null devmode means the caller has no wishes and is fine. One that was given but came back
  // empty from CopyDevmode is malformed and refused.
  if (devmode != nullptr && caller.empty()) {
    ReleaseDevice(dc.get());
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // CREATEDCPRE: the module may hand back a DEVMODE of its own, which replaces the caller's.
  DEVMODEW* handed = nullptr;
  // The input block of CREATEDCPRE. Its pointers lead into dc->device and caller, both of which
  // outlive the event.
  struct {
    LPWSTR driver;
    LPWSTR device;
    PDEVMODEW devmode;
    BOOL informationContext;
  } pre{nullptr, dc->device.data(), DevmodeOf(caller), informationOnly ? TRUE : FALSE};
  // No DC exists yet, so the handle passed is null. If the module does not answer with a DEVMODE,
  // handed stays null and the caller's settings stand.
  const int answer = DocumentEvent(dc.get(), nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handed,
                                   &handed);
  if (answer == DOCUMENTEVENT_FAILURE) {
    ReleaseDevice(dc.get());
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The module's DEVMODE wins, then the caller's, then the one stored with the printer; if all are
  // empty the driver gets a null DEVMODE. The module's is copied now because CREATEDCPOST lets the
  // module free it.
  std::vector<BYTE> chosen = handed != nullptr ? CopyDevmode(handed) : caller;
  if (chosen.empty()) chosen = StoredDevmode(dc->printer);
  dc->devmode = chosen;
  dc->driver = plat_LoadGraphicsDriver(graphicsFile.c_str());
  if (dc->driver != nullptr) dc->hdev = EnableDevice(dc.get(), dc->devmode, &dc->gdi, &dc->dev, &dc->surface);
  // The handle is the record's address, and it stays null when the driver or its device could not
  // be set up. CREATEDCPOST gets this value, so the module can tell the outcome.
  HDC handle = dc->hdev != nullptr ? reinterpret_cast<HDC>(dc.get()) : nullptr;
  // CREATEDCPOST lets the module free what it handed out, whether or not the DC was made.
  (void)DocumentEvent(dc.get(), handle, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
  if (handle == nullptr) {
    // Kept before the cleanup, since the unload and close calls may overwrite the last error.
    const DWORD error = GetLastError();
    ReleaseDevice(dc.get());
    SetLastError(error != 0 ? error : ERROR_BAD_DRIVER_LEVEL);
    return nullptr;
  }
  Guard guard(g_frontLock);
  g_dcs.emplace(dc.get(), std::move(dc));
  return handle;
}

// ---- Hooks for the layer's GDI objects ----

bool OwnsHandle(const void* handle)
{
  Guard guard(g_frontLock);
  // Raster DCs are left out on purpose: their handles belong to the layer, and g_rasterDcs only
  // holds extra state for them.
  return g_dcs.count(handle) != 0 || g_objects.count(handle) != 0;
}

BOOL DeletePrinterDc(HDC handle)
{
  std::unique_ptr<PrinterDc> owned;
  {
    Guard guard(g_frontLock);
    auto it = g_dcs.find(handle);
    if (it == g_dcs.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The DC stays registered through the abort and the DELETEDC event, because AbortDoc looks the
    // handle up again.
    PrinterDc* dc = it->second.get();
    // A document left open is aborted, as GDI does when its DC goes.
    if (dc->inDocument) (void)AbortDoc(handle);
    (void)DocumentEvent(dc, handle, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    // Moved out of the map under the lock, so no later call finds the DC. The device itself is
    // released after the lock is dropped.
    owned = std::move(it->second);
    g_dcs.erase(it);
  }
  ReleaseDevice(owned.get());
  return TRUE;
}

// Answers from the GDIINFO the driver filled in when its device was enabled; ResetDCW replaces
// that copy. Information contexts are served as well. An unknown handle and an unknown index both
// give 0.
int PrinterDeviceCaps(HDC handle, int index)
{
  Guard guard(g_frontLock);
  PrinterDc* dc = front_FindDc(handle);
  if (dc == nullptr) return 0;
  const GDIINFO& g = dc->gdi;
  switch (index) {
    case DRIVERVERSION: return static_cast<int>(g.ulVersion);
    case TECHNOLOGY: return static_cast<int>(g.ulTechnology);
    case HORZSIZE: return static_cast<int>(g.ulHorzSize);
    case VERTSIZE: return static_cast<int>(g.ulVertSize);
    case HORZRES: return static_cast<int>(g.ulHorzRes);
    case VERTRES: return static_cast<int>(g.ulVertRes);
    case BITSPIXEL: return static_cast<int>(g.cBitsPixel);
    case PLANES: return static_cast<int>(g.cPlanes);
    case NUMCOLORS: return static_cast<int>(g.ulNumColors);
    case RASTERCAPS: return static_cast<int>(g.flRaster);
    case LOGPIXELSX: return static_cast<int>(g.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(g.ulLogPixelsY);
    case PHYSICALWIDTH: return g.szlPhysSize.cx;
    case PHYSICALHEIGHT: return g.szlPhysSize.cy;
    case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
    default: return 0;
  }
}

// Puts the object into the slot of its kind and returns the one that was there, so the caller can
// select it back. Both handles must be known; a null object is refused like any unknown one. For a
// raster DC the lookup may create its state.
HGDIOBJ SelectFrontObject(HDC handle, HGDIOBJ object)
{
  Guard guard(g_frontLock);
  FrontDc* dc = front_FindAnyDc(handle);
  FrontObject* o = FindObject(object);
  if (dc == nullptr || o == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FrontObject** slot = nullptr;
  // Indexed by the numeric value of FrontKind, so the names must stay in the order of that enum,
  // and a new kind needs an entry here.
  static constexpr const char* kKindNames[] = {"pen", "brush", "font", "region"};
  front_Record(handle, "SelectObject %s", kKindNames[static_cast<int>(o->kind)]);
  switch (o->kind) {
    case FrontKind::Pen: slot = &dc->state.pen; break;
    case FrontKind::Brush: slot = &dc->state.brush; break;
    case FrontKind::Font: slot = &dc->state.font; break;
    case FrontKind::Region: {
      // Selecting a region sets the clip to it and answers its kind.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(handle, static_cast<HRGN>(object))));
    }
  }
  FrontObject* previous = *slot;
  *slot = o;
  return previous;
}

// Whether a DC (or a saved state of one) still uses the object.
bool InUse(const FrontObject* o)
{
  // Saved states count as well, because RestoreDC would bring their raw pointers back into use.
  // Regions need no check: selecting one copies its rectangle into the clip and keeps no pointer.
  auto uses = [o](const FrontDc& dc) {
    auto in = [o](const DcState& s) { return s.pen == o || s.brush == o || s.font == o; };
    return in(dc.state) || std::any_of(dc.saved.begin(), dc.saved.end(), in);
  };
  return std::any_of(g_dcs.begin(), g_dcs.end(), [&](const auto& e) { return uses(*e.second); }) ||
         std::any_of(g_rasterDcs.begin(), g_rasterDcs.end(), [&](const auto& e) { return uses(*e.second); });
}

// A stock object reports success and stays. An object still selected in a DC, or held in one of
// its saved states, is refused, since freeing it would leave that state with a dangling pointer.
BOOL DeleteFrontObject(HGDIOBJ object)
{
  Guard guard(g_frontLock);
  FrontObject* o = FindObject(object);
  if (o == nullptr) return FALSE;
  if (o->stock) return TRUE;
  if (InUse(o)) return FALSE;
  g_objects.erase(object);
  return TRUE;
}

DWORD FrontObjectType(HGDIOBJ object)
{
  Guard guard(g_frontLock);
  if (g_dcs.count(object) != 0) return OBJ_DC;
  FrontObject* o = FindObject(object);
  if (o == nullptr) return 0;
  switch (o->kind) {
    case FrontKind::Pen: return (o->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC ? OBJ_EXTPEN : OBJ_PEN;
    case FrontKind::Brush: return OBJ_BRUSH;
    case FrontKind::Font: return OBJ_FONT;
    case FrontKind::Region: return OBJ_REGION;
  }
  return 0;
}

HGDIOBJ FrontStockObject(int index)
{
  Guard guard(g_frontLock);
  // Tested first because this index lies beyond NULL_PEN, the last one Stock handles, and would
  // come back as null.
  if (index == DEVICE_DEFAULT_FONT) return DefaultFont();
  return Stock(index);
}

// Dropping the record also drops the pens, brushes and fonts it referred to, so InUse stops
// holding them. If it stayed, a later DC with the same handle value would inherit the old state.
void ForgetRasterDc(HDC handle)
{
  Guard guard(g_frontLock);
  g_rasterDcs.erase(handle);
}

// GetObjectW of a font: its LOGFONTW, cut to the caller's size. Other objects of the front are not described.
int FrontObjectInfo(HGDIOBJ object, int size, void* buffer)
{
  Guard guard(g_frontLock);
  const FrontObject* o = FindObject(object);
  if (o == nullptr || o->kind != FrontKind::Font) return 0;
  // A null buffer is a question for the size needed.
  if (buffer == nullptr) return sizeof(LOGFONTW);
  // A shorter buffer gets the leading bytes only: with size 28 the caller receives the numeric
  // fields without the face name.
  const int bytes = std::min(size, static_cast<int>(sizeof(LOGFONTW)));
  if (bytes <= 0) return 0;
  std::memcpy(buffer, &o->font, static_cast<size_t>(bytes));
  return bytes;
}

// Initialized by position, so the order must match the fields of GdiPrinterHooks. The layer is
// given the address of this table, which therefore has static lifetime.
const GdiPrinterHooks kHooks{OwnsHandle,        DeletePrinterDc, PrinterDeviceCaps, SelectFrontObject,
                             DeleteFrontObject, FrontObjectType, FrontStockObject,  ForgetRasterDc,
                             FrontObjectInfo};

// Registered when the layer is loaded.
[[maybe_unused]] const bool g_registered = [] {
  gdi_SetPrinterHooks(&kHooks);
  return true;
}();

// A DC that takes documents and drawing (not an information context); the last error set otherwise.
PrinterDc* DrawingDc(HDC handle)
{
  PrinterDc* dc = front_FindDc(handle);
  if (dc == nullptr || dc->informationOnly) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc;
}

}  // namespace

// ---- Shared with the drawing calls ----

std::recursive_mutex& front_Lock()
{
  // Lets other code hold the same lock across a lookup and its use of the result; a pointer from
  // the front_Find functions is only good that long.
  return g_frontLock;
}

// Takes no lock, so the caller must hold it. Raster DCs and unknown handles give null.
PrinterDc* front_FindDc(HDC dc)
{
  auto it = g_dcs.find(dc);
  return it == g_dcs.end() ? nullptr : it->second.get();
}

// Looks for a printer DC, then for an existing raster record, and asks the layer only when neither
// map knows the handle. A raster DC met for the first time gets a record with default state, so
// this lookup can change g_rasterDcs.
FrontDc* front_FindAnyDc(HDC dc)
{
  if (PrinterDc* p = front_FindDc(dc)) return p;
  if (RasterDc* r = front_FindRasterDc(dc)) return r;
  if (dc == nullptr || !gdi_IsRasterDc(dc)) return nullptr;
  auto record = std::make_unique<RasterDc>();
  record->raster = true;
  record->handle = dc;
  record->state = DefaultState();
  RasterDc* raw = record.get();
  g_rasterDcs.emplace(dc, std::move(record));
  return raw;
}

// Keyed by the layer's own HDC and not by the record's address as in g_dcs. It creates nothing,
// which lets callers ask about a DC without leaving state behind.
RasterDc* front_FindRasterDc(HDC dc)
{
  auto it = g_rasterDcs.find(dc);
  return it == g_rasterDcs.end() ? nullptr : it->second.get();
}

bool front_Recording(HDC handle)
{
  Guard guard(g_frontLock);
  FrontDc* dc = front_FindDc(handle);
  // The lookup that creates nothing is enough here: a recorder can only be present once
  // plat_SetDcRecorder has made the record.
  if (dc == nullptr) dc = front_FindRasterDc(handle);
  return dc != nullptr && dc->recorder != nullptr;
}

void front_Record(HDC handle, const char* format, ...)
{
  Guard guard(g_frontLock);
  FrontDc* dc = front_FindDc(handle);
  if (dc == nullptr) dc = front_FindRasterDc(handle);
  if (dc == nullptr || dc->recorder == nullptr) return;
  // vsnprintf cuts longer text to 255 characters and a terminator. The buffer is on the stack, so
  // a recorder must copy a line it wants to keep.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The recorder runs with g_frontLock held. It may call back into this layer on the same thread,
  // but other threads wait until it returns.
  dc->recorder(dc->recorderContext, line);
}

PFN front_DriverFunction(PrinterDc* dc, ULONG index)
{
  return dc->driver != nullptr ? plat_GetDriverFunction(dc->driver, index) : nullptr;
}

// Combines the world transform with the window-to-viewport mapping. The window extents are
// divisors, which is why SetExtent refuses zero. In MM_LOMETRIC at 600 dpi the window is 254 by
// 254 and the viewport 600 by -600, so the logical point (254, 254) lands on (600, -600) when the
// origins are zero and the world is the identity.
XFORM front_LogicalToDevice(const DcState& s)
{
  // World first, then the page: (p - window origin) * viewport extent / window extent + viewport origin.
  const double sx = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
  const double sy = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
  const XFORM& w = s.world;
  // A point is a row vector, x' = x * eM11 + y * eM21 + eDx, so the first column (eM11, eM21)
  // takes the x scale and the second (eM12, eM22) the y scale.
  return XFORM{static_cast<FLOAT>(w.eM11 * sx), static_cast<FLOAT>(w.eM12 * sy), static_cast<FLOAT>(w.eM21 * sx),
               static_cast<FLOAT>(w.eM22 * sy), static_cast<FLOAT>((w.eDx - s.windowOrg.x) * sx + s.viewportOrg.x),
               static_cast<FLOAT>((w.eDy - s.windowOrg.y) * sy + s.viewportOrg.y)};
}

// The page scale enters by its absolute value and there is no translation, so a mapping mode with
// y going up does not turn glyphs upside down. A mirror or rotation in the world transform still
// applies.
XFORML front_FontXform(const DcState& s)
{
  const double sx = std::abs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
  const double sy = std::abs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
  const XFORM& w = s.world;
  return XFORML{static_cast<FLOATL>(w.eM11 * sx), static_cast<FLOATL>(w.eM12 * sy), static_cast<FLOATL>(w.eM21 * sx),
                static_cast<FLOATL>(w.eM22 * sy), 0, 0};
}

// The result is in 28.4 fixed point, 16 steps to a pixel: a device x of 2.5 becomes 40. lround
// rounds halves away from zero.
POINTFIX front_ToDevice(const DcState& s, LONG x, LONG y)
{
  const XFORM m = front_LogicalToDevice(s);
  const double dx = x * static_cast<double>(m.eM11) + y * static_cast<double>(m.eM21) + m.eDx;
  const double dy = x * static_cast<double>(m.eM12) + y * static_cast<double>(m.eM22) + m.eDy;
  return POINTFIX{static_cast<FIX>(std::lround(dx * 16)), static_cast<FIX>(std::lround(dy * 16))};
}

RECTL front_RectToDevice(const DcState& s, LONG left, LONG top, LONG right, LONG bottom)
{
  const POINTFIX a = front_ToDevice(s, left, top);
  const POINTFIX b = front_ToDevice(s, right, bottom);
  // Adds half a pixel and drops the fraction: 39 (2.44 pixels) gives 2 and 40 (2.5 pixels) gives
  // 3.
  auto pixel = [](FIX f) { return static_cast<LONG>((f + 8) >> 4); };
  // Minimum and maximum put the edges in order again, because a negative extent swaps top and
  // bottom or left and right.
  return RECTL{pixel(std::min(a.x, b.x)), pixel(std::min(a.y, b.y)), pixel(std::max(a.x, b.x)),
               pixel(std::max(a.y, b.y))};
}

// ---- Device contexts ----

WINBASEAPI HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode)
{
  (void)driver;
  (void)port;
  // The device name alone selects the printer; the driver and port names play no part.
  return CreatePrinterDc(device, devmode, false);
}

WINBASEAPI HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode)
{
  (void)driver;
  (void)port;
  // An information context has a fully enabled device and answers capabilities and escapes, but
  // DrawingDc refuses it for documents and pages.
  return CreatePrinterDc(device, devmode, true);
}

// Builds the new device completely before the old one is let go, so a failure leaves the DC
// working with its previous settings. The handle, the selected objects and an open document carry
// over.
WINBASEAPI HDC ResetDCW(HDC handle, const DEVMODEW* devmode)
{
  Guard guard(g_frontLock);
  PrinterDc* dc = front_FindDc(handle);
  // An open page is being drawn on dc->surface, which this call would replace, so a reset is only
  // possible between pages.
  if (dc == nullptr || dc->inPage) {
    SetLastError(dc == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<BYTE> caller = CopyDevmode(devmode);
  if (devmode != nullptr && caller.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DEVMODEW* application = DevmodeOf(caller);
  DEVMODEW* handed = nullptr;
  // The event takes the address of the DEVMODE pointer, so the input size is that of a pointer and
  // not of the DEVMODE.
  if (DocumentEvent(dc, handle, DOCUMENTEVENT_RESETDCPRE, sizeof application, &application, sizeof handed,
                    &handed) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<BYTE> chosen = handed != nullptr ? CopyDevmode(handed) : caller;
  // With nothing from the module or the caller, the device is enabled again on the settings the DC
  // already has.
  if (chosen.empty()) chosen = dc->devmode;
  GDIINFO gdi{};
  DEVINFO dev{};
  SURFOBJ* surface = nullptr;
  HDEV hdev = EnableDevice(dc, chosen, &gdi, &dev, &surface);
  bool ok = hdev != nullptr;
  if (ok) {
    // The old device hands its state to the new one before it goes.
    auto reset = Driver<PFN_DrvResetPDEV>(dc, INDEX_DrvResetPDEV);
    plat_EnterDevice(hdev);
    // A driver without DrvResetPDEV has nothing to carry over, which counts as success. The old
    // device must still be enabled here because the driver reads from it.
    ok = reset == nullptr || reset(plat_GetDevicePdev(dc->hdev), plat_GetDevicePdev(hdev));
    plat_LeaveDevice(hdev);
    if (!ok) {
      EngUnlockSurface(surface);
      plat_DisableDevice(hdev);
    }
  }
  if (ok) {
    // Past this point there is no way back: the old surface is unlocked before its device is
    // disabled, and then the DC takes over the new values.
    EngUnlockSurface(dc->surface);
    plat_DisableDevice(dc->hdev);
    dc->hdev = hdev;
    dc->surface = surface;
    dc->gdi = gdi;
    dc->dev = dev;
    dc->devmode = chosen;
    // A document goes on on the new device: it hears of the job again.
    if (dc->inDocument) {
      auto start = Driver<PFN_DrvStartDoc>(dc, INDEX_DrvStartDoc);
      plat_EnterDevice(dc->hdev);
      // The spool job is still the same one, so only the driver is told, with the kept name and
      // job number. Its answer is ignored.
      if (start != nullptr) (void)start(dc->surface, dc->documentName.data(), dc->job);
      plat_LeaveDevice(dc->hdev);
    }
  }
  (void)DocumentEvent(dc, handle, DOCUMENTEVENT_RESETDCPOST, sizeof handed, &handed, 0, nullptr);
  // Failure is reported only after RESETDCPOST, so the module hears the end of the reset in both
  // cases and can free the DEVMODE it handed out.
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return handle;
}

// ---- Documents ----

WINBASEAPI int StartDocW(HDC handle, const DOCINFOW* info)
{
  // The order is configuration module, spooler, driver: the driver needs the job number the
  // spooler hands out. Each later failure undoes the earlier steps, so a failed call leaves no
  // document open.
  Guard guard(g_frontLock);
  PrinterDc* dc = DrawingDc(handle);
  if (dc == nullptr) return SP_ERROR;
  if (dc->inDocument || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  const DOCINFOW* pointer = info;
  if (DocumentEvent(dc, handle, DOCUMENTEVENT_STARTDOC, sizeof pointer, &pointer, 0, nullptr) ==
      DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  dc->documentName = info->lpszDocName != nullptr ? info->lpszDocName : u"";
  std::u16string output = info->lpszOutput != nullptr ? info->lpszOutput : u"";
  std::u16string datatype = u"RAW";
  // DOC_INFO_1W wants writable strings, hence the local copies. A null output name sends the job
  // to the printer's own port.
  DOC_INFO_1W doc{dc->documentName.data(), output.empty() ? nullptr : output.data(), datatype.data()};
  const DWORD job = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&doc));
  if (job == 0) return SP_ERROR;
  auto start = Driver<PFN_DrvStartDoc>(dc, INDEX_DrvStartDoc);
  plat_EnterDevice(dc->hdev);
  // A driver without DrvStartDoc counts as a refusal, and the spool job just opened is aborted.
  const BOOL started = start != nullptr && start(dc->surface, dc->documentName.data(), job);
  plat_LeaveDevice(dc->hdev);
  if (!started) {
    AbortPrinter(dc->printer);
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  // Set before STARTDOCPOST, because the AbortDoc below refuses a DC that has no document open.
  dc->inDocument = true;
  dc->job = job;
  LONG jobId = static_cast<LONG>(job);
  if (DocumentEvent(dc, handle, DOCUMENTEVENT_STARTDOCPOST, sizeof jobId, &jobId, 0, nullptr) ==
      DOCUMENTEVENT_FAILURE) {
    (void)AbortDoc(handle);
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  return static_cast<int>(job);
}

// DrvStartPage and DrvSendPage share one form: the surface in, BOOL out, inside the device's lock.
static BOOL CallPageFunction(PrinterDc* dc, ULONG index)
{
  // The two functions have the same signature, so one pointer type serves both and index picks
  // which is called. A driver that lacks the function gives FALSE.
  auto fn = Driver<PFN_DrvStartPage>(dc, index);
  plat_EnterDevice(dc->hdev);
  const BOOL ok = fn != nullptr && fn(dc->surface);
  plat_LeaveDevice(dc->hdev);
  return ok;
}

WINBASEAPI int StartPage(HDC handle)
{
  Guard guard(g_frontLock);
  front_Record(handle, "StartPage");
  PrinterDc* dc = DrawingDc(handle);
  if (dc == nullptr) return SP_ERROR;
  if (!dc->inDocument || dc->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (DocumentEvent(dc, handle, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  if (!CallPageFunction(dc, INDEX_DrvStartPage)) return SP_ERROR;
  // Set only once the driver has accepted the page, so EndPage cannot send a page the driver never
  // started.
  dc->inPage = true;
  return 1;
}

WINBASEAPI int EndPage(HDC handle)
{
  Guard guard(g_frontLock);
  front_Record(handle, "EndPage");
  PrinterDc* dc = DrawingDc(handle);
  if (dc == nullptr) return SP_ERROR;
  if (!dc->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A refusal by the module returns before inPage is cleared, so the page stays open and the
  // caller can try again or abort.
  if (DocumentEvent(dc, handle, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  const BOOL ok = CallPageFunction(dc, INDEX_DrvSendPage);
  // The page is over either way; the next one starts clean.
  dc->inPage = false;
  return ok ? 1 : SP_ERROR;
}

WINBASEAPI int EndDoc(HDC handle)
{
  Guard guard(g_frontLock);
  PrinterDc* dc = DrawingDc(handle);
  if (dc == nullptr) return SP_ERROR;
  if (!dc->inDocument) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A page left open is ended first, as GDI does.
  if (dc->inPage) (void)EndPage(handle);
  // A refusal here leaves the document open; AbortDoc or deleting the DC can still end it.
  if (DocumentEvent(dc, handle, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  auto end = Driver<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc);
  plat_EnterDevice(dc->hdev);
  // Flags of 0 mean a normal end; AbortDoc calls the same function with ED_ABORTDOC.
  const BOOL ended = end != nullptr && end(dc->surface, 0);
  plat_LeaveDevice(dc->hdev);
  // A driver that could not end its document (a write the spooler took only in part) leaves a job without its
  // end: the job is dropped, never marked printed. The driver's reason stays the last error.
  BOOL spooled = FALSE;
  if (ended) {
    spooled = EndDocPrinter(dc->printer);
  } else {
    const DWORD error = GetLastError();
    (void)AbortPrinter(dc->printer);
    SetLastError(error);
  }
  // Cleared whether or not the job went through, so the DC can take a new document.
  dc->inDocument = false;
  (void)DocumentEvent(dc, handle, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
  return ended && spooled ? 1 : SP_ERROR;
}

// Tells the module, then the driver, then the spooler. An open page is not sent; its flag is just
// cleared. StartDocW also uses this to back out, and DeletePrinterDc to close a document left
// open.
WINBASEAPI int AbortDoc(HDC handle)
{
  Guard guard(g_frontLock);
  PrinterDc* dc = DrawingDc(handle);
  if (dc == nullptr) return SP_ERROR;
  if (!dc->inDocument) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  (void)DocumentEvent(dc, handle, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
  auto end = Driver<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc);
  plat_EnterDevice(dc->hdev);
  if (end != nullptr) (void)end(dc->surface, ED_ABORTDOC);
  plat_LeaveDevice(dc->hdev);
  (void)AbortPrinter(dc->printer);
  dc->inDocument = false;
  dc->inPage = false;
  return 1;
}

WINBASEAPI int ExtEscape(HDC handle, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output)
{
  Guard guard(g_frontLock);
  front_Record(handle, "ExtEscape %x in %d out %d", static_cast<unsigned>(escape), inputSize, outputSize);
  // Looked up without DrawingDc, so an information context can use escapes too.
  PrinterDc* dc = front_FindDc(handle);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  // Negative sizes must go before the casts below, where -1 would become 4294967295. A null buffer
  // is accepted only with size 0.
  if (inputSize < 0 || outputSize < 0 || (inputSize > 0 && input == nullptr) ||
      (outputSize > 0 && output == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  DOCEVENT_ESCAPE note{escape, inputSize, input};
  (void)DocumentEvent(dc, handle, DOCUMENTEVENT_ESCAPE, sizeof note, &note, static_cast<ULONG>(outputSize), output);
  auto drv = Driver<PFN_DrvEscape>(dc, INDEX_DrvEscape);
  // 0 tells the caller that the escape is not supported.
  if (drv == nullptr) return 0;
  plat_EnterDevice(dc->hdev);
  const ULONG answer = drv(dc->surface, static_cast<ULONG>(escape), static_cast<ULONG>(inputSize),
                           const_cast<char*>(input), static_cast<ULONG>(outputSize), output);
  plat_LeaveDevice(dc->hdev);
  return static_cast<int>(answer);
}

WINBASEAPI int Escape(HDC handle, int escape, int inputSize, LPCSTR input, LPVOID output)
{
  // The old form knows no output size: the driver gets none and writes nothing back.
  (void)output;
  return ExtEscape(handle, escape, inputSize, input, 0, nullptr);
}

// ---- Objects ----

WINBASEAPI HPEN CreatePen(int style, int width, COLORREF colour)
{
  // Styles above PS_INSIDEFRAME need a dash array or an extended pen, which this call has no
  // parameters for.
  if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME || width < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_unique<FrontObject>();
  pen->kind = FrontKind::Pen;
  // A wide pen is geometric with round caps and joins; a zero or one-pixel solid pen is cosmetic.
  pen->penStyle = static_cast<DWORD>(style & PS_STYLE_MASK) | (width > 1 ? PS_GEOMETRIC : PS_COSMETIC);
  pen->penWidth = width;
  pen->colour = colour;
  return AddObject<HPEN>(std::move(pen));
}

WINBASEAPI HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles)
{
  // Upper limit for the dash array of a PS_USERSTYLE pen.
  constexpr DWORD kMaxDashes = 16;
  const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  const DWORD kind = style & PS_STYLE_MASK;
  const bool user = kind == PS_USERSTYLE;
  // A cosmetic pen must be exactly one unit wide, and the width has to fit a LONG. Dashes go with
  // PS_USERSTYLE alone, 1 to 16 of them; a count with any other style is refused.
  if (brush == nullptr || kind > PS_USERSTYLE || (!geometric && width != 1) || width > 0x7FFFFFFF ||
      (user && (styleCount == 0 || styleCount > kMaxDashes || styles == nullptr)) || (!user && styleCount != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_unique<FrontObject>();
  pen->kind = FrontKind::Pen;
  pen->penStyle = style;
  pen->penWidth = static_cast<LONG>(width);
  pen->colour = brush->lbStyle == BS_NULL ? 0 : brush->lbColor;
  // A hollow brush makes a pen that draws nothing: the line style becomes PS_NULL while the type,
  // cap and join bits stay.
  if (brush->lbStyle == BS_NULL) pen->penStyle = (style & ~static_cast<DWORD>(PS_STYLE_MASK)) | PS_NULL;
  // The dashes are copied, so the caller's array need not outlive the call.
  if (user) pen->dashes.assign(styles, styles + styleCount);
  return AddObject<HPEN>(std::move(pen));
}

WINBASEAPI HBRUSH CreateSolidBrush(COLORREF colour)
{
  auto brush = std::make_unique<FrontObject>();
  brush->kind = FrontKind::Brush;
  brush->colour = colour;
  return AddObject<HBRUSH>(std::move(brush));
}

WINBASEAPI HBRUSH CreateHatchBrush(int hatch, COLORREF colour)
{
  if (hatch < 0 || hatch >= static_cast<int>(HS_DDI_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto brush = std::make_unique<FrontObject>();
  brush->kind = FrontKind::Brush;
  brush->brushStyle = BS_HATCHED;
  brush->hatch = static_cast<ULONG>(hatch);
  brush->colour = colour;
  return AddObject<HBRUSH>(std::move(brush));
}

// Solid, hatched and hollow brushes from their LOGBRUSH; a pattern brush needs CreateDIBPatternBrushPt.
WINBASEAPI HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush)
{
  if (logBrush == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Solid and hatched brushes go through their own functions, which check their arguments, so a
  // bad hatch index fails there. The hollow brush ignores the colour and hatch given.
  switch (logBrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(logBrush->lbColor);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(logBrush->lbHatch), logBrush->lbColor);
    case BS_NULL: {
      auto brush = std::make_unique<FrontObject>();
      brush->kind = FrontKind::Brush;
      brush->brushStyle = BS_NULL;
      return AddObject<HBRUSH>(std::move(brush));
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

WINBASEAPI HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage)
{
  // Caps both sides of the pattern, so at 32 bits a pixel the copied bits stay within 256 * 256 *
  // 4 = 262144 bytes.
  constexpr LONG kMaxPattern = 256;
  if (packedDib == nullptr || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAPINFOHEADER h{};
  // Copied out first, because a packed DIB may sit at an address not aligned for the header.
  std::memcpy(&h, packedDib, sizeof h);
  // A negative height marks a top-down bitmap. Only its size matters here; the sign stays in the
  // header that is copied into the brush.
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const bool paletted = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8;
  // Accepts plain uncompressed DIBs with the 40-byte header. The colour count may not exceed what
  // the depth can index, such as 16 at 4 bits, and must be 0 at 24 and 32 bits. These checks bound
  // the copy below.
  if (h.biSize != sizeof h || h.biWidth <= 0 || h.biWidth > kMaxPattern || height == 0 || height > kMaxPattern ||
      h.biCompression != BI_RGB || (!paletted && h.biBitCount != 24 && h.biBitCount != 32) ||
      h.biClrUsed > (paletted ? (1u << h.biBitCount) : 0u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A count of 0 stands for a full table: 2, 16 or 256 entries.
  const ULONG colours = paletted ? (h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount) : 0;
  // Rows are padded to 32 bits. At width 10 and 24 bits a pixel, 240 bits round up to 8 words, 32
  // bytes.
  const size_t row = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const size_t total = sizeof h + colours * sizeof(RGBQUAD) + row * static_cast<size_t>(height);
  auto brush = std::make_unique<FrontObject>();
  brush->kind = FrontKind::Brush;
  brush->brushStyle = BS_DIBPATTERN;
  const auto* bytes = static_cast<const BYTE*>(packedDib);
  // There is no size parameter, so the caller must supply as many bytes as the header implies. For
  // an 8 by 8 pattern at 1 bit that is 40 for the header, 8 for the colours and 32 for the rows,
  // 80 in all.
  brush->packedDib.assign(bytes, bytes + total);
  return AddObject<HBRUSH>(std::move(brush));
}

WINBASEAPI HFONT CreateFontIndirectW(const LOGFONTW* font)
{
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_unique<FrontObject>();
  object->kind = FrontKind::Font;
  object->font = *font;
  // Forces a terminator, so a caller's name that fills the whole array cannot make later readers
  // run past it.
  object->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return AddObject<HFONT>(std::move(object));
}

WINBASEAPI HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
  auto region = std::make_unique<FrontObject>();
  region->kind = FrontKind::Region;
  // The corners may come in any order. The rectangle is in device pixels, since SelectClipRgn uses
  // it without a transform.
  region->rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return AddObject<HRGN>(std::move(region));
}

// ---- State ----

namespace {

// Runs `change` on the state of a printer DC and answers its result; `failed` for a DC that is none.
template <typename T, typename Fn>
T WithState(HDC handle, T failed, Fn change)
{
  // The lock is held while change runs, so reading the old value and storing the new one is a
  // single step. T comes from failed and is the return type, which is why callers cast or type
  // that argument.
  Guard guard(g_frontLock);
  FrontDc* dc = front_FindAnyDc(handle);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failed;
  }
  return change(dc->state);
}

// The clip is a list of device rectangles. Not clipped means no limit, while clipped with an empty
// list means nothing is visible. A clip of (0, 0, 100, 100) cut with (50, 50, 200, 200) leaves
// (50, 50, 100, 100).
void IntersectClip(DcState& s, const RECTL& r)
{
  std::vector<RECTL> out;
  if (!s.clipped) {
    out.push_back(r);
  } else {
    for (const RECTL& c : s.clip) {
      RECTL i{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right),
              std::min(c.bottom, r.bottom)};
      // Right and bottom edges are exclusive, so rectangles that merely touch have nothing in
      // common and are dropped.
      if (i.left < i.right && i.top < i.bottom) out.push_back(i);
    }
  }
  // Needed for the first clip of a DC, where r was added unchecked: an empty rectangle must leave
  // an empty clip.
  if (r.left >= r.right || r.top >= r.bottom) out.clear();
  s.clipped = true;
  s.clip = std::move(out);
}

int ClipKind(const DcState& s)
{
  // A DC without a clip shows its whole surface, which counts as one rectangle.
  if (!s.clipped) return SIMPLEREGION;
  return s.clip.empty() ? NULLREGION : s.clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

WINBASEAPI COLORREF SetTextColor(HDC dc, COLORREF colour)
{
  front_Record(dc, "SetTextColor %06X", colour);
  // std::exchange stores the new colour and yields the old one, which is what these setters
  // return.
  return WithState(dc, static_cast<COLORREF>(0xFFFFFFFF), [&](DcState& s) { return std::exchange(s.textColour, colour); });
}

WINBASEAPI COLORREF SetBkColor(HDC dc, COLORREF colour)
{
  front_Record(dc, "SetBkColor %06X", colour);
  return WithState(dc, static_cast<COLORREF>(0xFFFFFFFF), [&](DcState& s) { return std::exchange(s.bkColour, colour); });
}

WINBASEAPI int SetBkMode(HDC dc, int mode)
{
  // Recorded before the argument is checked, so a recorder also sees calls that are then refused.
  front_Record(dc, "SetBkMode %d", mode);
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return WithState(dc, 0, [&](DcState& s) { return std::exchange(s.bkMode, mode); });
}

WINBASEAPI UINT SetTextAlign(HDC dc, UINT align)
{
  front_Record(dc, "SetTextAlign %u", align);
  return WithState(dc, GDI_ERROR_ALIGN, [&](DcState& s) { return std::exchange(s.textAlign, align); });
}

WINBASEAPI int SetROP2(HDC dc, int rop2)
{
  front_Record(dc, "SetROP2 %d", rop2);
  if (rop2 < static_cast<int>(R2_BLACK) || rop2 > static_cast<int>(R2_WHITE)) return 0;
  return WithState(dc, 0, [&](DcState& s) { return std::exchange(s.rop2, rop2); });
}

WINBASEAPI int SetPolyFillMode(HDC dc, int mode)
{
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return WithState(dc, 0, [&](DcState& s) { return std::exchange(s.fillMode, mode); });
}

WINBASEAPI int SetGraphicsMode(HDC dc, int mode)
{
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return 0;
  return WithState(dc, 0, [&](DcState& s) {
    // Going back to the compatible mode needs the identity, as on Windows.
    const XFORM identity{1, 0, 0, 1, 0, 0};
    // The comparison is byte by byte, so the world transform has to match the identity exactly.
    if (mode == GM_COMPATIBLE && std::memcmp(&s.world, &identity, sizeof identity) != 0) return 0;
    return std::exchange(s.graphicsMode, mode);
  });
}

WINBASEAPI BOOL SetWorldTransform(HDC dc, const XFORM* xform)
{
  if (xform == nullptr) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) {
    // A zero determinant would flatten the plane onto a line or point, and DPtoLP could not invert
    // it. isfinite also turns away infinities and NaN in the matrix part. The DC must already be
    // in GM_ADVANCED.
    const double det = static_cast<double>(xform->eM11) * xform->eM22 - static_cast<double>(xform->eM12) * xform->eM21;
    if (s.graphicsMode != GM_ADVANCED || det == 0 || !std::isfinite(det)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.world = *xform;
    return TRUE;
  });
}

WINBASEAPI BOOL GetWorldTransform(HDC dc, XFORM* xform)
{
  if (xform == nullptr) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) {
    *xform = s.world;
    return TRUE;
  });
}

WINBASEAPI int SaveDC(HDC handle)
{
  Guard guard(g_frontLock);
  front_Record(handle, "SaveDC");
  FrontDc* dc = front_FindAnyDc(handle);
  if (dc == nullptr) return 0;
  // Copies the whole state, including clip and transform. Pens, brushes and fonts are copied as
  // pointers, and InUse keeps them from being deleted meanwhile.
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

WINBASEAPI BOOL RestoreDC(HDC handle, int level)
{
  Guard guard(g_frontLock);
  front_Record(handle, "RestoreDC %d", level);
  FrontDc* dc = front_FindAnyDc(handle);
  if (dc == nullptr) return FALSE;
  const int count = static_cast<int>(dc->saved.size());
  // Positive levels count from 1, the oldest; negative ones count back from the newest. With three
  // saved states, -1 gives 3, -3 gives 1, and 0 is refused below.
  const int target = level < 0 ? count + level + 1 : level;
  if (target < 1 || target > count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->state = dc->saved[static_cast<size_t>(target - 1)];
  // Drops the restored level and those saved after it: restoring level 2 of 3 leaves one. The
  // state is copied out first, since this destroys the entry.
  dc->saved.resize(static_cast<size_t>(target - 1));
  return TRUE;
}

WINBASEAPI int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
  front_Record(dc, "IntersectClipRect %d %d %d %d", left, top, right, bottom);
  return WithState(dc, ERROR_REGION, [&](DcState& s) {
    // Converted to device pixels at once, so later changes to the mapping do not move the clip.
    IntersectClip(s, front_RectToDevice(s, left, top, right, bottom));
    return ClipKind(s);
  });
}

WINBASEAPI int SelectClipRgn(HDC dc, HRGN region)
{
  // Held from the region's lookup to the copy of its rectangle, so the region cannot be deleted in
  // between. Afterwards the clip no longer depends on the region object.
  Guard guard(g_frontLock);
  front_Record(dc, "SelectClipRgn %s", region != nullptr ? "region" : "none");
  const FrontObject* r = region != nullptr ? FindObject(region) : nullptr;
  // Checked before the state is touched, so a wrong handle leaves the current clip as it was.
  if (region != nullptr && (r == nullptr || r->kind != FrontKind::Region)) return ERROR_REGION;
  return WithState(dc, ERROR_REGION, [&](DcState& s) {
    // The old clip is dropped first, so the region replaces it and is not cut with it. A null
    // region stops here and leaves the DC unclipped.
    s.clipped = false;
    s.clip.clear();
    if (r != nullptr) IntersectClip(s, RECTL{r->rect.left, r->rect.top, r->rect.right, r->rect.bottom});
    return ClipKind(s);
  });
}

// ---- Page transform ----

namespace {

// Units an inch of the fixed mapping modes, all with y going up.
struct FixedMode {
  int mode;
  LONG unitsPerInch;
};
// A unit of MM_LOMETRIC is 0.1 mm and an inch is 25.4 mm, which gives 254; a twip is 1/1440 inch.
constexpr FixedMode kFixedModes[] = {
    {MM_LOMETRIC, 254}, {MM_HIMETRIC, 2540}, {MM_LOENGLISH, 100}, {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440},
};

// The extents of a fixed mode on the DC's device; false for MM_TEXT and the free modes.
bool FixedExtents(HDC handle, int mode, SIZE& window, SIZE& viewport)
{
  for (const FixedMode& f : kFixedModes) {
    if (f.mode != mode) continue;
    // The window spans an inch in logical units and the viewport an inch in pixels, so their ratio
    // is pixels per unit. The negative height makes y go up.
    window = SIZE{f.unitsPerInch, f.unitsPerInch};
    viewport = SIZE{GetDeviceCaps(handle, LOGPIXELSX), -GetDeviceCaps(handle, LOGPIXELSY)};
    // A device that reports no resolution is taken as 96 dpi, because a zero extent would collapse
    // the transform.
    if (viewport.cx == 0) viewport = SIZE{96, -96};
    return true;
  }
  return false;
}

// MM_ISOTROPIC keeps a unit equally long on both axes: the longer viewport extent shrinks, keeping its sign.
void MakeIsotropic(DcState& s)
{
  const double sx = std::abs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
  const double sy = std::abs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
  // With a window of 100 by 100 and a viewport of 200 by -100 the scales are 2 and 1, so the width
  // shrinks to 100 * 1 and the viewport becomes 100 by -100. The floor of 1 pixel keeps an extent
  // from rounding to zero.
  if (sx > sy) {
    const LONG cx = static_cast<LONG>(std::lround(std::abs(static_cast<double>(s.windowExt.cx)) * sy));
    s.viewportExt.cx = s.viewportExt.cx < 0 ? -std::max<LONG>(cx, 1) : std::max<LONG>(cx, 1);
  } else if (sy > sx) {
    const LONG cy = static_cast<LONG>(std::lround(std::abs(static_cast<double>(s.windowExt.cy)) * sx));
    s.viewportExt.cy = s.viewportExt.cy < 0 ? -std::max<LONG>(cy, 1) : std::max<LONG>(cy, 1);
  }
}

// The member pointer lets one body serve both origins, and offset chooses between moving and
// replacing. The old value is handed back before the change.
BOOL SetPoint(HDC handle, POINT DcState::*field, int x, int y, POINT* previous, bool offset)
{
  return WithState(handle, FALSE, [&](DcState& s) {
    if (previous != nullptr) *previous = s.*field;
    s.*field = offset ? POINT{(s.*field).x + x, (s.*field).y + y} : POINT{x, y};
    return TRUE;
  });
}

BOOL SetExtent(HDC handle, SIZE DcState::*field, int x, int y, SIZE* previous)
{
  return WithState(handle, FALSE, [&](DcState& s) {
    // The previous extent is reported even when the new one is then ignored or refused.
    if (previous != nullptr) *previous = s.*field;
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;  // fixed modes ignore it
    if (x == 0 || y == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.*field = SIZE{x, y};
    // Runs after a change of either extent but only shrinks the viewport, and a later call does
    // not undo that. In MM_ISOTROPIC set the window extent first to get the largest viewport that
    // fits.
    if (s.mapMode == MM_ISOTROPIC) MakeIsotropic(s);
    return TRUE;
  });
}

}  // namespace

WINBASEAPI int SetMapMode(HDC dc, int mode)
{
  front_Record(dc, "SetMapMode %d", mode);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  // MM_TEXT has no fixed extents and keeps these, one unit to a pixel with y going down.
  SIZE window{1, 1};
  SIZE viewport{1, 1};
  // MM_ISOTROPIC starts from the extents of MM_LOMETRIC; MM_ANISOTROPIC keeps the current ones.
  if (!FixedExtents(dc, mode == MM_ISOTROPIC ? MM_LOMETRIC : mode, window, viewport) && mode != MM_TEXT &&
      mode != MM_ANISOTROPIC) {
    return 0;
  }
  return WithState(dc, 0, [&](DcState& s) {
    const int previous = s.mapMode;
    // The origins and the world transform are left alone in each mode; only the extents change.
    if (mode != MM_ANISOTROPIC) {
      s.windowExt = window;
      s.viewportExt = viewport;
    }
    s.mapMode = mode;
    return previous;
  });
}

WINBASEAPI int GetMapMode(HDC dc)
{
  return WithState(dc, 0, [](DcState& s) { return s.mapMode; });
}

WINBASEAPI BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous)
{
  front_Record(dc, "SetWindowOrgEx %d %d", x, y);
  return SetPoint(dc, &DcState::windowOrg, x, y, previous, false);
}

WINBASEAPI BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous)
{
  front_Record(dc, "SetViewportOrgEx %d %d", x, y);
  return SetPoint(dc, &DcState::viewportOrg, x, y, previous, false);
}

WINBASEAPI BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous)
{
  front_Record(dc, "OffsetViewportOrgEx %d %d", dx, dy);
  return SetPoint(dc, &DcState::viewportOrg, dx, dy, previous, true);
}

WINBASEAPI BOOL GetWindowOrgEx(HDC dc, POINT* origin)
{
  if (origin == nullptr) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) { *origin = s.windowOrg; return TRUE; });
}

WINBASEAPI BOOL GetViewportOrgEx(HDC dc, POINT* origin)
{
  if (origin == nullptr) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) { *origin = s.viewportOrg; return TRUE; });
}

WINBASEAPI BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous)
{
  front_Record(dc, "SetWindowExtEx %d %d", x, y);
  return SetExtent(dc, &DcState::windowExt, x, y, previous);
}

WINBASEAPI BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous)
{
  front_Record(dc, "SetViewportExtEx %d %d", x, y);
  return SetExtent(dc, &DcState::viewportExt, x, y, previous);
}

WINBASEAPI BOOL LPtoDP(HDC dc, POINT* points, int count)
{
  if (count < 0 || (count > 0 && points == nullptr)) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) {
    for (int i = 0; i < count; ++i) {
      const POINTFIX p = front_ToDevice(s, points[i].x, points[i].y);
      // Rounds the 28.4 value the way front_RectToDevice does, so a point and a rectangle corner
      // at the same place reach the same pixel.
      points[i] = POINT{(p.x + 8) >> 4, (p.y + 8) >> 4};
    }
    return TRUE;
  });
}

WINBASEAPI BOOL DPtoLP(HDC dc, POINT* points, int count)
{
  if (count < 0 || (count > 0 && points == nullptr)) return FALSE;
  return WithState(dc, FALSE, [&](DcState& s) {
    const XFORM m = front_LogicalToDevice(s);
    const double det = static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21;
    // Without an inverse the call fails before any point has been changed.
    if (det == 0) return FALSE;
    for (int i = 0; i < count; ++i) {
      const double x = points[i].x - m.eDx;
      const double y = points[i].y - m.eDy;
      // Applies the inverse of the 2 by 2 part once the translation is removed. In MM_LOMETRIC at
      // 600 dpi, with zero origins and an identity world, device (600, -600) comes back as (254,
      // 254).
      points[i] = POINT{static_cast<LONG>(std::lround((x * m.eM22 - y * m.eM21) / det)),
                        static_cast<LONG>(std::lround((y * m.eM11 - x * m.eM12) / det))};
    }
    return TRUE;
  });
}

// ---- Recorder ----

WINBASEAPI BOOL plat_SetDcRecorder(HDC handle, PLAT_DC_RECORDER recorder, void* context)
{
  Guard guard(g_frontLock);
  FrontDc* dc = front_FindAnyDc(handle);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Replaces any earlier recorder, and null switches recording off. The context is kept as a plain
  // pointer and not owned, so it must stay valid until the recorder is replaced or the DC goes.
  dc->recorder = recorder;
  dc->recorderContext = recorder != nullptr ? context : nullptr;
  return TRUE;
}

// ---- More state ----

WINBASEAPI COLORREF GetTextColor(HDC dc)
{
  return WithState(dc, CLR_INVALID, [](DcState& s) { return s.textColour; });
}

WINBASEAPI COLORREF GetBkColor(HDC dc)
{
  return WithState(dc, CLR_INVALID, [](DcState& s) { return s.bkColour; });
}

WINBASEAPI int GetBkMode(HDC dc)
{
  return WithState(dc, 0, [](DcState& s) { return s.bkMode; });
}

WINBASEAPI int SetStretchBltMode(HDC dc, int mode)
{
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return WithState(dc, 0, [&](DcState& s) { return std::exchange(s.stretchMode, mode); });
}

WINBASEAPI int GetStretchBltMode(HDC dc)
{
  return WithState(dc, 0, [](DcState& s) { return s.stretchMode; });
}

WINBASEAPI BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous)
{
  front_Record(dc, "SetBrushOrgEx %d %d", x, y);
  return WithState(dc, FALSE, [&](DcState& s) {
    if (previous != nullptr) *previous = s.brushOrg;
    // Stored as given, without the page transform, so later mapping changes leave it alone.
    s.brushOrg = POINT{x, y};
    return TRUE;
  });
}
