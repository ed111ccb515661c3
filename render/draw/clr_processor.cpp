// The document's colour processor: step selection for solid colours and images, and the enhancement library.
#include "render/draw/clr_processor.h"

#include <algorithm>
#include <cstring>

#include "render/draw/clr_census.h"
#include "render/draw/cmp_codes.h"
#include "render/pipeline/common_members.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_access.h"
#include "settings/setting_dictionary.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

// Settings read.
constexpr WORD kSetMonochrome = 270;
constexpr WORD kSetClassMask = 273;
constexpr WORD kSetBrightness = 274;  // 274-277 shared, text, graphics, image; saturation +4, contrast +8
constexpr WORD kSetToneKind = 286;
constexpr WORD kSetWhitePoint = 287;
constexpr WORD kSetGamma = 288;
constexpr WORD kSetEnhance = 291;
constexpr WORD kSetForceBlack = 454;
constexpr WORD kSetDetectNeutral = 455;
constexpr WORD kSetUseFirst = 1303;
constexpr WORD kSetUseSecond = 1304;
constexpr WORD kSetSecondIsFirst = 1305;
constexpr WORD kSetPerClass = 1314;
constexpr WORD kSetTextGrey = 1326;
constexpr WORD kSetGraphicsGrey = 1327;
constexpr WORD kSetFirstPath = 1832;
constexpr WORD kSetSecondPath = 1833;
constexpr WORD kSetAnyWidth = 1862;

// Adjustment rows of ClrSettings::adjust.
constexpr int kAdjustShared = 0;
constexpr int kAdjustText = 1;
constexpr int kAdjustGraphics = 2;
constexpr int kAdjustImage = 3;

// Indexed by setting 287, with 0 to 2 valid. clr_CreateColourProcessorFrom tests that range with a
// literal 3, so a change in length has to be made there too.
constexpr LONG kToneWhites[] = {kToneWhite5000, kToneWhite6500, kToneWhite9300};
// Indexed by setting 288, with 0 to 4 valid. The literal 5 in clr_CreateColourProcessorFrom has to
// follow the length of this table.
constexpr LONG kToneGammas[] = {10, 14, 18, 22, 26};

// Model-database strings: the enhancement library and its data file.
constexpr WORD kModelStringEnhanceLibrary = 4;
constexpr WORD kModelStringEnhanceData = 1;

constexpr UINT kNoticeString = 1;
constexpr int kNoticeChars = 1024;
constexpr WCHAR kNoticeCaption[] = u"警告";
constexpr WCHAR kNoticeFallback[] = u"ICCプロファイルが使用できません。\n色補正を実施せず印刷処理を続行します。";

constexpr int kRopKindSource = 2;
// 0xCC is the GDI code of a plain source copy. Images drawn with another operation are kept out of
// enhancement groups.
constexpr DWORD kRopCopy = 0xCC;

// These two reach the caller of clr_CreateColourProcessorFrom only when the user cancels;
// otherwise the refusal is dropped and creation answers 0.
constexpr int kProfileRefusedFirst = -3;
constexpr int kProfileRefusedSecond = -4;

// An integer setting of any integer type; 0 when it cannot be read.
LONG ReadInt(const RsetPdevSettings* s, WORD id)
{
  if (s == nullptr) return 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (rset_GetSettingById(id, s->settings, s->printerData, &type, &size, slot) != DDM_OK) return 0;
  // For a text the slot holds a pointer to the characters (see ReadText), which must not be turned
  // into a number, so such types read 0.
  if (type == DDM_WSTR || type == DDM_LOGFONT) return 0;
  return ddm_TypedValueAsInt(type, slot);
}

// Settings 270, 454 and 455 for a solid colour. A brush or text colour comes with nearly every drawing call,
// so the PDEV keeps them, read again only once a settings write moved the write count or the records differ.
void ReadSolidSettings(RenderPdev* pdev, const RsetPdevSettings* s, LONG (&values)[RSET_KEPT_INTS])
{
  // The order is part of the contract: clr_ProcessSolidColour passes values[0], [1] and [2] on as
  // monochrome, force black and detect neutral.
  static constexpr WORD kIds[RSET_KEPT_INTS] = {kSetMonochrome, kSetForceBlack, kSetDetectNeutral};
  RsetKeptInts* kept = pdev != nullptr && s != nullptr ? &pdev->solidColourSettings : nullptr;
  // Taken before the reads: a write while they run leaves the kept values stale, not wrong.
  const DWORD generation = rset_SettingsGeneration();
  // The write count alone is not enough, because the same PDEV may be asked with other settings
  // records. Both record pointers must match as well before the kept values are used.
  if (kept != nullptr && kept->generation == generation && kept->settings == s->settings &&
      kept->printerData == s->printerData) {
    // `values` is a reference to an array, so sizeof gives the whole array here and not the size
    // of a pointer.
    std::memcpy(values, kept->values, sizeof values);
    return;
  }
  for (int i = 0; i < RSET_KEPT_INTS; ++i) values[i] = ReadInt(s, kIds[i]);
  if (kept == nullptr) return;
  kept->generation = generation;
  kept->settings = s->settings;
  kept->printerData = s->printerData;
  std::memcpy(kept->values, values, sizeof values);
}

// A text setting copied into `out`, at most its own size and kClrPathChars - 1 characters: a value that is
// not terminated inside its storage is cut there, not read beyond. Empty when it cannot be read.
void ReadText(const RsetPdevSettings* s, WORD id, WCHAR (&out)[kClrPathChars])
{
  // Terminated before the first test, so each early return below leaves an empty text.
  out[0] = 0;
  if (s == nullptr) return;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  if (rset_GetSettingById(id, s->settings, s->printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR ||
      size <= 0) {
    return;
  }
  const BYTE* text = nullptr;
  // The slot carries the address of the text, not the text itself. Copying the bytes out avoids
  // reading a BYTE array as a pointer object.
  std::memcpy(&text, slot, sizeof text);
  if (text == nullptr) return;
  // `size` counts bytes. A full setting of 258 bytes gives 129 characters, which is also
  // kClrPathChars - 1, so index 129 stays free for the terminator. An odd size is rounded down.
  const size_t chars = std::min<size_t>(static_cast<size_t>(size) / sizeof(WCHAR), kClrPathChars - 1);
  size_t n = 0;
  for (; n < chars; ++n) {
    WCHAR c;
    // Copied bytewise because the address is only known as a BYTE pointer and need not be aligned
    // for WCHAR.
    std::memcpy(&c, text + n * sizeof(WCHAR), sizeof c);
    if (c == 0) break;
    out[n] = c;
  }
  out[n] = 0;
}

bool HasText(const WCHAR* s) { return s != nullptr && s[0] != 0; }

bool AnyNonZero(const SHORT (&t)[3]) { return t[0] != 0 || t[1] != 0 || t[2] != 0; }

// The cast comes before the multiplication so that the product is formed in size_t. EachQueued
// passes sides from image headers that are not checked against kClrMaxSide.
size_t PixelCount(DWORD width, DWORD height) { return static_cast<size_t>(width) * height; }

// The image step of a profile file by its signature: 0x10 for "acsp", 0x40 for "nicc", else 0.
WORD ProfileKind(LPCWSTR path)
{
  if (!HasText(path)) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // 40 bytes reach just to the end of the signature, which takes bytes 36 to 39. In an ICC profile
  // that field holds "acsp".
  BYTE header[40] = {};
  DWORD got = 0;
  const BOOL ok = ReadFile(file, header, sizeof header, &got, nullptr);
  CloseHandle(file);
  // A shorter file has no complete signature, and the zero-filled rest of the buffer must not be
  // taken for one.
  if (!ok || got < sizeof header) return 0;
  if (std::memcmp(header + 36, "acsp", 4) == 0) return kClrImageProfileBefore;
  if (std::memcmp(header + 36, "nicc", 4) == 0) return kClrImageProfileAfter;
  // With kind 0 a second profile may still be loaded, but clr_PrepareImageWith then adds no step
  // bit for it and images pass without it.
  return 0;
}

// The notice text: resource string 1 with the path put in place of its one %s (the string is not used as a
// format), bounded by the buffer; the built-in lines when the string is missing.
void NoticeText(HMODULE resources, LPCWSTR path, WCHAR (&text)[kNoticeChars])
{
  WCHAR pattern[kNoticeChars] = {};
  // LoadStringW answers 0 when the resource is missing, and it terminates what it copies within
  // the given length.
  if (resources == nullptr || LoadStringW(resources, kNoticeString, pattern, kNoticeChars) <= 0) {
    static_assert(sizeof kNoticeFallback <= sizeof text);
    std::memcpy(text, kNoticeFallback, sizeof kNoticeFallback);
    return;
  }
  int o = 0;
  bool placed = false;
  // The bound leaves one element for the terminator. Looking at pattern[i + 1] stays inside the
  // array, since pattern[i] is not the terminator and so at least one more element follows.
  for (int i = 0; pattern[i] != 0 && o < kNoticeChars - 1; ++i) {
    if (!placed && pattern[i] == u'%' && pattern[i + 1] == u's') {
      // A null path puts nothing in place of the %s. A long path is cut at the buffer's end, and
      // the text after it is then dropped.
      for (int k = 0; path != nullptr && path[k] != 0 && o < kNoticeChars - 1; ++k) text[o++] = path[k];
      placed = true;
      // Steps over the "s"; the loop's own increment steps over the "%". A second %s would be
      // copied as it stands, because `placed` is set.
      ++i;
      continue;
    }
    text[o++] = pattern[i];
  }
  text[o] = 0;
}

// Whether the user stops the document. With a window of the rendering thread a user is there to choose: OK
// prints without the profile, Cancel stops. With none (the spooler renders the job unattended) nobody could
// answer, so the box is a notice with OK alone and the job goes on without the profile.
bool UserCancels(HMODULE resources, LPCWSTR path)
{
  WCHAR text[kNoticeChars] = {};
  NoticeText(resources, path, text);
  const HWND owner = GetActiveWindow();
  const UINT buttons = owner != nullptr ? MB_OKCANCEL : MB_OK;
  const int answer = MessageBoxW(owner, text, kNoticeCaption, buttons | MB_ICONINFORMATION);
  return owner != nullptr && answer == IDCANCEL;
}

template <typename F>
F Entry(HMODULE module, const char* name)
{
  // GetProcAddress answers null for a name that is not exported. The casts keep it null, which
  // LoadEnhancement relies on for its check.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Loads the enhancement library; a library that does not load or lacks an entry leaves no handle and no error.
void LoadEnhancement(ColourProcessor* p, LPCWSTR libraryPath, LPCWSTR dataPath)
{
  if (!HasText(libraryPath)) return;
  HMODULE module = LoadLibraryW(libraryPath);
  if (module == nullptr) return;
  ZuxEntries& z = p->zux;
  z.load = Entry<ZuxLoadFn>(module, "ZUX_LoadZUX32");
  z.free = Entry<ZuxFreeFn>(module, "ZUX_FreeZUX32");
  z.begin = Entry<ZuxBeginFn>(module, "ZUX_CreateParam_Begin32");
  z.param = Entry<ZuxParamFn>(module, "ZUX_CreateParam32");
  z.end = Entry<ZuxEndFn>(module, "ZUX_CreateParam_End32");
  z.remove = Entry<ZuxDeleteFn>(module, "ZUX_DeleteParam32");
  z.convert = Entry<ZuxConvertFn>(module, "ZUX_ColorConvert32");
  // The entries are used as a set: begin, param, end, convert and remove follow one another for
  // one group. If one is missing, the module is unloaded and the others are cleared too, as they
  // would point into unloaded code.
  if (z.load == nullptr || z.free == nullptr || z.begin == nullptr || z.param == nullptr || z.end == nullptr ||
      z.remove == nullptr || z.convert == nullptr) {
    FreeLibrary(module);
    z = ZuxEntries{};
    return;
  }
  // Kept even if the load call below answers 0. The handle then says that there is no enhancement,
  // while clr_FreeColourProcessor still unloads the module.
  p->library = module;
  p->enhancement = p->zux.load(dataPath != nullptr ? dataPath : u"");
}

ColorAdjustMatrix* BuildMatrix(ColorAdjustMatrix* storage, const SHORT (&t)[3])
{
  // Null stands for "no such step" throughout the processor: the step selection tests the pointer
  // and not the enabled bit, so a failed build simply drops the adjustment.
  return util_BuildColorAdjustMatrix(storage, t[0], t[1], t[2]) == 0 ? storage : nullptr;
}

GreyGain* BuildGain(GreyGain* storage, const SHORT (&t)[3])
{
  // Takes t[0], brightness, and t[2], contrast. Saturation, t[1], is left out, as a grey value has
  // none.
  return clr_BuildGreyGain(storage, t[0], t[2]) == 0 ? storage : nullptr;
}

// Profiles; answers 0, -3 or -4 (the failing path in `failedPath`).
int BuildProfiles(ColourProcessor* p, const ClrSettings* s, LPCWSTR* failedPath)
{
  // The first refusal ends the function, so when the first profile fails the second is not tried
  // and secondProfile stays null. A document that goes on after the notice then prints without
  // either.
  if (p->enabled & kClrStepFirstProfile) {
    if (clr_LoadIccProfile(&p->firstStorage, s->firstPath) != kIccLoadOk) {
      clr_ReleaseColourObject(&p->firstStorage);
      *failedPath = s->firstPath;
      return kProfileRefusedFirst;
    }
    p->firstProfile = &p->firstStorage;
  }
  if (p->enabled & kClrStepSecondProfile) {
    const WCHAR* path = s->secondIsFirst == 1 ? s->firstPath : s->secondPath;
    // One file serves both uses, so the object already loaded is shared. This does not lead to a
    // double release, because clr_FreeColourProcessor releases the two storages and not the
    // pointers. If the first profile is not in use, the same path is loaded into secondStorage
    // below.
    if (s->secondIsFirst == 1 && p->firstProfile != nullptr) {
      p->secondProfile = p->firstProfile;
    } else if (clr_LoadIccProfile(&p->secondStorage, path) == kIccLoadOk) {
      p->secondProfile = &p->secondStorage;
    } else {
      clr_ReleaseColourObject(&p->secondStorage);
      *failedPath = path;
      return kProfileRefusedSecond;
    }
    // The signature of the file, not a setting, decides whether the profile runs before or after
    // the enhancement of queued images.
    p->secondKind = ProfileKind(path);
  }
  return 0;
}

void ApplyColourSteps(ColourProcessor* p, WORD steps, const ColourObject* profile, const ColorAdjustMatrix* matrix,
                      BYTE* pixels, size_t count)
{
  // The order is fixed: tone, profile, then matrix, each working in place on the result of the one
  // before. Tone and first profile share one storage, so at most one of those two is present.
  if (steps & kClrCallTone) clr_ApplyColourObject(p->tone, pixels, pixels, count);
  if (steps & kClrCallProfile) clr_ApplyColourObject(profile, pixels, pixels, count);
  if (steps & kClrCallMatrix) util_ApplyColorMatrix(matrix, pixels, pixels, count);
}

// Density of 3-byte pixels into 1 byte each (in place allowed: byte i is written after pixel i is read).
void ToDensity(const BYTE* pixels, BYTE* out, size_t count)
{
  for (size_t i = 0; i < count; ++i) {
    const BYTE* px = pixels + 3 * i;
    // The weights add up to 256, so white gives 255 * 256 / 256 = 255 and density 0, and black
    // gives density 255. A pixel with only px[2] = 255 gives 19635 / 256 = 76 and so density 179.
    const unsigned v = (px[2] * 77u + px[1] * 151u + px[0] * 28u) / 256u;
    out[i] = static_cast<BYTE>(255 - v);
  }
}

}  // namespace

void clr_ReadColourSettings(const RsetPdevSettings* settings, ClrSettings* out)
{
  if (out == nullptr) return;
  *out = ClrSettings{};
  out->monochrome = ReadInt(settings, kSetMonochrome);
  out->classMask = ReadInt(settings, kSetClassMask);
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < 3; ++k) {
      // The setting numbers run by row first and by kind in steps of four. Row 2 (graphics) with k
      // = 1 (saturation) is 274 + 2 + 4 = 280.
      out->adjust[row][k] = static_cast<SHORT>(ReadInt(settings, static_cast<WORD>(kSetBrightness + row + 4 * k)));
    }
  }
  out->toneKind = ReadInt(settings, kSetToneKind);
  out->whitePoint = ReadInt(settings, kSetWhitePoint);
  out->gamma = ReadInt(settings, kSetGamma);
  out->enhance = ReadInt(settings, kSetEnhance);
  out->perClass = ReadInt(settings, kSetPerClass);
  out->textGrey = ReadInt(settings, kSetTextGrey);
  out->graphicsGrey = ReadInt(settings, kSetGraphicsGrey);
  out->useFirst = ReadInt(settings, kSetUseFirst);
  out->useSecond = ReadInt(settings, kSetUseSecond);
  out->secondIsFirst = ReadInt(settings, kSetSecondIsFirst);
  ReadText(settings, kSetFirstPath, out->firstPath);
  ReadText(settings, kSetSecondPath, out->secondPath);
}

WORD clr_GetEnabledSteps(const ClrSettings* s)
{
  if (s == nullptr) return 0;
  WORD bits = 0;
  // Grey gains are for colour output: clr_ProcessSolidColourWith does not look for neutral colours
  // in monochrome, so a gain would have no use there.
  const bool colourOut = s->monochrome != 1;
  // Either the class rows or the shared row is used, not both. clr_CreateColourProcessorFrom
  // depends on this, because the shared matrix and gain are built in the storage of the text ones.
  if (s->perClass == 1) {
    // Mask bits 1, 2 and 4 stand for text, graphics and image. A row of three zeros changes
    // nothing, so no step is enabled for it.
    if ((s->classMask & 1) && AnyNonZero(s->adjust[kAdjustText])) {
      bits |= kClrStepTextMatrix;
      // The gain is built from the same row as the matrix and so depends on the same conditions,
      // plus the grey setting of the class.
      if (colourOut && s->textGrey == 1) bits |= kClrStepTextGain;
    }
    if ((s->classMask & 2) && AnyNonZero(s->adjust[kAdjustGraphics])) {
      bits |= kClrStepGraphicsMatrix;
      if (colourOut && s->graphicsGrey == 1) bits |= kClrStepGraphicsGain;
    }
    if ((s->classMask & 4) && AnyNonZero(s->adjust[kAdjustImage])) bits |= kClrStepImageMatrix;
  } else if ((s->classMask & 7) != 0 && AnyNonZero(s->adjust[kAdjustShared])) {
    bits |= kClrStepSharedMatrix;
    // One of the two grey settings is enough here, and the one gain then serves both text and
    // graphics.
    if (colourOut && (s->textGrey == 1 || s->graphicsGrey == 1)) bits |= kClrStepSharedGain;
  }
  // Kinds 1 and 2 exclude each other, and that is what allows the tone object and the first
  // profile to share firstStorage.
  if (s->toneKind == 1) bits |= kClrStepTone;
  if (s->toneKind == 2) {
    if (s->useFirst == 1 && HasText(s->firstPath)) bits |= kClrStepFirstProfile;
    // Tests the path that BuildProfiles will really load: with secondIsFirst set, the second path
    // may be empty.
    if (s->useSecond == 1 && HasText(s->secondIsFirst == 1 ? s->firstPath : s->secondPath)) {
      bits |= kClrStepSecondProfile;
    }
  }
  if (s->enhance != 0) bits |= kClrStepEnhancement;
  return bits;
}

int clr_CreateColourProcessor(ColourProcessor** out, const RsetPdevSettings* settings, HMODULE resources,
                              HANDLE printer)
{
  if (out == nullptr || settings == nullptr) return -1;
  ClrSettings s;
  clr_ReadColourSettings(settings, &s);
  WCHAR* library = nullptr;
  WCHAR* data = nullptr;
  // The files are looked up only when enhancement is wanted. Otherwise both paths stay null, and
  // LoadEnhancement returns without touching the processor.
  if (clr_GetEnabledSteps(&s) & kClrStepEnhancement) {
    library = sys_GetDriverFilePath(printer, kModelStringEnhanceLibrary);
    data = sys_GetDriverFilePath(printer, kModelStringEnhanceData);
  }
  const int result = clr_CreateColourProcessorFrom(out, &s, resources, library, data);
  // The strings are global blocks owned by this function, so they are freed whether or not the
  // processor was made.
  if (library != nullptr) GlobalFree(library);
  if (data != nullptr) GlobalFree(data);
  return result;
}

int clr_CreateColourProcessorFrom(ColourProcessor** out, const ClrSettings* s, HMODULE resources,
                                  LPCWSTR libraryPath, LPCWSTR dataPath)
{
  if (out == nullptr || s == nullptr) return -1;
  *out = nullptr;
  // GPTR zero-fills the block. The selection code counts on it: null pointers mean absent steps, a
  // zero handle means no enhancement, and imageSteps starts empty.
  auto* p = static_cast<ColourProcessor*>(GlobalAlloc(GPTR, sizeof(ColourProcessor)));
  if (p == nullptr) return -2;
  // clr_FreeColourProcessor releases both storages even if nothing was built in them, so they are
  // marked unusable before the first step that can fail.
  p->firstStorage.mode = kColourObjectUnusable;
  p->secondStorage.mode = kColourObjectUnusable;
  p->enabled = clr_GetEnabledSteps(s);
  p->monochrome = s->monochrome == 1 ? 1 : 0;
  p->enhanceSwitch = static_cast<BYTE>(s->enhance);

  // Slot 0 is for text, 1 for graphics and 2 for images, as separate matrices are needed when each
  // class has its own row.
  if (p->enabled & kClrStepTextMatrix) p->textMatrix = BuildMatrix(&p->matrixStorage[0], s->adjust[kAdjustText]);
  if (p->enabled & kClrStepTextGain) p->textGain = BuildGain(&p->gainStorage[0], s->adjust[kAdjustText]);
  if (p->enabled & kClrStepGraphicsMatrix) {
    p->graphicsMatrix = BuildMatrix(&p->matrixStorage[1], s->adjust[kAdjustGraphics]);
  }
  if (p->enabled & kClrStepGraphicsGain) p->graphicsGain = BuildGain(&p->gainStorage[1], s->adjust[kAdjustGraphics]);
  if (p->enabled & kClrStepImageMatrix) p->imageMatrix = BuildMatrix(&p->matrixStorage[2], s->adjust[kAdjustImage]);
  if (p->enabled & kClrStepSharedMatrix) {
    ColorAdjustMatrix* m = BuildMatrix(&p->matrixStorage[0], s->adjust[kAdjustShared]);
    // Three pointers to one matrix in slot 0. The storage is part of the processor, so none of
    // them is freed by itself.
    p->textMatrix = p->graphicsMatrix = p->imageMatrix = m;
  }
  if (p->enabled & kClrStepSharedGain) {
    p->textGain = p->graphicsGain = BuildGain(&p->gainStorage[0], s->adjust[kAdjustShared]);
  }
  // The ranges are tested before the tables are indexed; a value outside them leaves `tone` null.
  // White point 1 with gamma 2 builds the object from kToneWhite6500 and 18.
  if ((p->enabled & kClrStepTone) && s->whitePoint >= 0 && s->whitePoint < 3 && s->gamma >= 0 && s->gamma < 5 &&
      clr_BuildToneObject(&p->firstStorage, kToneWhites[s->whitePoint], kToneGammas[s->gamma]) == 0) {
    p->tone = &p->firstStorage;
  }
  LPCWSTR failedPath = nullptr;
  const int refused = BuildProfiles(p, s, &failedPath);

  // Done before the user is asked, so a cancelled document has a loaded library too. That is why
  // the way out below goes through clr_FreeColourProcessor and not a bare GlobalFree.
  if ((p->enabled & kClrStepEnhancement) && p->enhancement == 0) LoadEnhancement(p, libraryPath, dataPath);

  // If the user goes on, the processor is handed out with the refused profile's pointer still
  // null, and the other steps work as usual. On a cancel *out stays null.
  if (refused != 0 && UserCancels(resources, failedPath)) {
    clr_FreeColourProcessor(p);
    return refused;
  }
  *out = p;
  return 0;
}

int clr_FreeColourProcessor(ColourProcessor* p)
{
  if (p == nullptr) return -1;
  clr_ReleaseColourObject(&p->firstStorage);
  clr_ReleaseColourObject(&p->secondStorage);
  if (p->enhancement != 0) {
    // The order matters: first the parameter set, then the handle, then the library, since both
    // calls run code inside the module that FreeLibrary unloads.
    p->zux.remove(p->enhancement);
    p->zux.free(p->enhancement);
  }
  if (p->library != nullptr) FreeLibrary(p->library);
  GlobalFree(p);
  return 0;
}

int clr_ProcessSolidColour(ColourProcessor* processor, LONG* detectState, RenderPdev* pdev,
                           const RsetPdevSettings* settings, const BYTE* pixels, BYTE* out, DWORD width,
                           DWORD height, DWORD unused, int objectClass, int trustColour)
{
  (void)unused;
  const int overlay = pdev != nullptr ? job_IsOverlayDrawing(pdev) : 0;
  LONG values[RSET_KEPT_INTS] = {};
  ReadSolidSettings(pdev, settings, values);
  return clr_ProcessSolidColourWith(processor, detectState, values[0], values[1], values[2], overlay, pixels, out,
                                    width, height, objectClass, trustColour);
}

int clr_ProcessSolidColourWith(ColourProcessor* p, LONG* detectState, LONG monochrome, LONG forceBlack,
                               LONG detectNeutral, int overlay, const BYTE* pixels, BYTE* out, DWORD width,
                               DWORD height, int objectClass, int trustColour)
{
  if (pixels == nullptr || out == nullptr) return -1;
  if (objectClass != 0 && objectClass != 1) return -1;
  if (width > kClrMaxSide || height > kClrMaxSide) return -5;
  const size_t count = PixelCount(width, height);
  // Without a processor the colours go through unchanged. The caller may pass the same buffer
  // twice, and memmove also allows buffers that overlap.
  if (p == nullptr) {
    if (out != pixels) std::memmove(out, pixels, 3 * count);
    return CLR_RESULT_COLOUR;
  }
  const bool text = objectClass == 0;
  // Settings 454 and 455 use 1 for text, 2 for graphics and 3 for both, so a value of 2 leaves
  // text untouched.
  const LONG classBit = text ? 1 : 2;
  const bool mono = monochrome == 1;
  const bool detect = (detectNeutral == classBit || detectNeutral == 3) && !mono;
  const bool black = forceBlack == classBit || forceBlack == 3;
  const ColorAdjustMatrix* matrix = text ? p->textMatrix : p->graphicsMatrix;
  const GreyGain* gain = text ? p->textGain : p->graphicsGain;

  WORD steps = 0;
  // While an overlay is drawn no step is chosen, not even forced black, so the pixels come out as
  // they went in.
  if (overlay == 0) {
    const bool neutral =
        detect && clr_CheckGreyForSteps(detectState, pixels, width, height, kColourKindRgb, 24, trustColour) == 2;
    // Neutral colours take the grey path, where the gain replaces the matrix, tone and profile of
    // the colour path.
    if (neutral) steps |= kClrCallGrey | (gain != nullptr ? kClrCallGain : 0);
    // In colour the steps run for what is not neutral. In monochrome they run unless black is
    // forced. Monochrome output stays at 3 bytes per pixel here, because the grey path needs
    // `detect`, which monochrome switches off.
    if ((mono && !black) || (!mono && !neutral)) {
      if (matrix != nullptr) steps |= kClrCallMatrix;
      if (p->tone != nullptr) steps |= kClrCallTone;
      if (p->firstProfile != nullptr) steps |= kClrCallProfile;
    }
    if (black) steps |= kClrCallBlack;
  }
  (text ? p->textSteps : p->graphicsSteps) = steps;

  if (steps & kClrCallGrey) {
    // From here `out` holds one byte per pixel, not three. The caller learns this from
    // CLR_RESULT_GREY.
    util_RgbToGrey(pixels, out, width, height);
    if (steps & kClrCallGain) clr_ApplyGreyGain(gain, out, out, count);
    // The gain works on brightness, so the inversion to density has to follow it. White 255
    // becomes 0, and black 0 becomes 255.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<BYTE>(255 - out[i]);
    // Density: anything but white (0) becomes full black.
    if (steps & kClrCallBlack) {
      for (size_t i = 0; i < count; ++i) out[i] = out[i] != 0 ? 255 : 0;
    }
    return CLR_RESULT_GREY;
  }
  if (out != pixels) std::memmove(out, pixels, 3 * count);
  ApplyColourSteps(p, steps, p->firstProfile, matrix, out, count);
  if (steps & kClrCallBlack) {
    for (size_t i = 0; i < count; ++i) {
      BYTE* px = out + 3 * i;
      // This tests the adjusted colour, after matrix, tone and profile. Pure white alone is kept:
      // 255, 255, 254 already turns into 0, 0, 0.
      if (px[0] != 255 || px[1] != 255 || px[2] != 255) px[0] = px[1] = px[2] = 0;
    }
  }
  return CLR_RESULT_COLOUR;
}

int clr_ChooseEnhancementGroup(ImageGroupDescriptor* g, WORD tag, int bits, LONG width, LONG height, int ropKind,
                               DWORD code, int anyWidth)
{
  if (g == nullptr) return kClrGroupNone;
  // An image that cannot be enhanced also clears the descriptor. Its depth is then 0, which
  // matches no eligible image, so the next eligible one starts a new group.
  if ((bits != 16 && bits != 24 && bits != 32) || ropKind != kRopKindSource || code != kRopCopy) {
    *g = ImageGroupDescriptor{};
    return kClrGroupNone;
  }
  const auto fresh = [&] {
    *g = ImageGroupDescriptor{tag, static_cast<WORD>(bits), width, height, width, height};
    return kClrGroupNew;
  };
  if (g->tag != tag || g->bitsPerPixel != bits) return fresh();
  // With setting 1862 at 1, tag and depth alone hold a group together and the sizes are not
  // compared.
  if (anyWidth == 1) return kClrGroupSame;
  LONG& w = g->matchWidth;
  LONG& h = g->matchHeight;
  // Both match sides are set while it is still open which side the bands share. The first band
  // that differs in one side decides and clears the other. After 800x100, a band of 800x60 sets h
  // to 0, and 800x40 then belongs because of its width alone.
  if (w != 0 && h != 0) {
    if (width == w && height == h) return kClrGroupSame;
    if (width == w) { h = 0; return kClrGroupSame; }
    if (height == h) { w = 0; return kClrGroupSame; }
    return fresh();
  }
  if (w != 0 && width == w) return kClrGroupSame;
  if (h != 0 && height == h) return kClrGroupSame;
  // The band misses the decided side but shares a side with the group's first image, so the match
  // starts afresh from this band. After 800x100 and 800x60, a band of 640x100 fits by height and
  // sets the match to 640x100, while 640x40 would open a new group.
  if (width == g->groupWidth || height == g->groupHeight) {
    w = width;
    h = height;
    return kClrGroupSame;
  }
  return fresh();
}

int clr_PrepareImage(ColourProcessor* processor, ImageQueue* queue, const RsetPdevSettings* settings,
                     RenderPdev* pdev, const void* bits, DWORD width, DWORD height, int bitsPerPixel,
                     int rasterOpKind, DWORD rasterOpCode, int groupTag)
{
  (void)bits;
  // Sides arrive unsigned and are compared as LONG, so a value above 0x7FFFFFFF is held there and
  // does not turn negative.
  const auto side = [](DWORD v) { return static_cast<LONG>(std::min<DWORD>(v, 0x7FFFFFFF)); };
  return clr_PrepareImageWith(processor, queue, pdev, ReadInt(settings, kSetMonochrome),
                              ReadInt(settings, kSetEnhance), ReadInt(settings, kSetAnyWidth), side(width),
                              side(height), bitsPerPixel, rasterOpKind, rasterOpCode, static_cast<WORD>(groupTag));
}

int clr_PrepareImageWith(ColourProcessor* p, ImageQueue* queue, RenderPdev* pdev, LONG monochrome, LONG enhance,
                         LONG anyWidth, LONG width, LONG height, int bitsPerPixel, int ropKind, DWORD code,
                         WORD groupTag)
{
  if (p == nullptr) return 0;  // nothing to prepare: the image goes out as it is
  p->monochrome = monochrome == 1 ? 1 : 0;
  p->enhanceSwitch = static_cast<BYTE>(enhance);
  // The other bits are worked out anew for this image. The enhancement bit is carried over from
  // the image before until the grouping below decides on it.
  WORD steps = p->imageSteps & kClrImageEnhance;
  if (p->imageMatrix != nullptr) steps |= kClrImageMatrix;
  if (p->tone != nullptr) steps |= kClrImageTone;
  if (p->secondProfile != nullptr) steps |= p->secondKind;
  p->imageSteps = steps;
  if (enhance != 0 && p->enhancement != 0 && queue != nullptr) {
    ImageGroupDescriptor descriptor{};
    // The queue keeps the descriptor between images, so it is read, moved on by the group choice
    // and written back for the next image.
    if (img_GetGroupDescriptor(queue, &descriptor) != kImgOk) return -1;
    const int group = clr_ChooseEnhancementGroup(&descriptor, groupTag, bitsPerPixel, width, height, ropKind, code,
                                                 anyWidth == 1 ? 1 : 0);
    (void)img_SetGroupDescriptor(queue, &descriptor);
    // The images of the group that ends go out before this one.
    if (group != kClrGroupSame && (pdev == nullptr || img_FlushImageQueue(pdev, IMG_FLUSH_GROUP_END) != 0)) {
      return -1;
    }
    if (group == kClrGroupNone) {
      p->imageSteps &= static_cast<WORD>(~kClrImageEnhance);
    } else {
      // Set again for each image of a group and only after the flush, since
      // clr_ProcessQueuedImages clears the bit when a group goes out without conversion.
      p->imageSteps |= kClrImageEnhance;
    }
  }
  // QueuedPasses takes no notice of this bit; the reduction to density is done by
  // clr_ProcessImage.
  if (p->monochrome) p->imageSteps |= kClrImageDensity;
  return 0;
}

int clr_GetImageMode(ColourProcessor* p)
{
  if (p == nullptr) return -1;
  // The answer belongs to the latest clr_PrepareImage call, so it must be asked after that and
  // before the next image is prepared.
  return (p->imageSteps & kClrImageEnhance) ? CLR_IMAGE_QUEUED : CLR_IMAGE_DIRECT;
}

int clr_ProcessImage(ColourProcessor* p, const BYTE* pixels, BYTE* out, DWORD width, DWORD height,
                     const BYTE* palette, BYTE* outPalette, DWORD paletteCount, int kind, int bits, int blackAndWhite)
{
  if (width > kClrMaxSide || height > kClrMaxSide) return -5;
  // Without a processor no step is set, which protects the uses of `p` below, as each one stands
  // behind a step bit.
  WORD steps = p != nullptr ? p->imageSteps : 0;
  const BYTE* from = nullptr;
  BYTE* to = nullptr;
  size_t count = 0;
  if (kind == kColourKindRgb) {
    if (bits != 24 || pixels == nullptr || out == nullptr) return -1;
    from = pixels;
    to = out;
    count = PixelCount(width, height);
  } else if (kind == kColourKindRgbPalette) {
    if ((bits != 1 && bits != 4 && bits != 8) || palette == nullptr || outPalette == nullptr) return -1;
    // A palette cannot have more entries than the depth can address: 2, 16 or 256 for 1, 4 or 8
    // bits.
    if (paletteCount > (DWORD{1} << bits)) return -1;
    // For a palette image the entries are processed in place of the pixels. The indices keep their
    // meaning, so `pixels` and `out` are not used.
    from = palette;
    to = outPalette;
    count = paletteCount;
    if (blackAndWhite && p != nullptr) steps |= kClrImageDensity;
  } else {
    return -1;
  }
  if (to != from) std::memmove(to, from, 3 * count);
  if (steps & kClrImageTone) clr_ApplyColourObject(p->tone, to, to, count);
  // There is no enhancement on this path, so a profile meant for before it and one meant for after
  // it run at the same point.
  if (steps & (kClrImageProfileBefore | kClrImageProfileAfter)) clr_ApplyColourObject(p->secondProfile, to, to, count);
  if (steps & kClrImageMatrix) util_ApplyColorMatrix(p->imageMatrix, to, to, count);
  if (steps & kClrImageDensity) {
    // The result fills the first `count` bytes. The buffer still needs room for 3 * count, because
    // the colour steps before this work there at full size.
    ToDensity(to, to, count);
    return CLR_RESULT_GREY;
  }
  return CLR_RESULT_COLOUR;
}

namespace {

// One pass over the queued images in drawing order: each one's pixels are locked, worked on by `step` (which
// answers 0 or an error) and unlocked again.
template <typename Step>
int EachQueued(ImageQueue* q, Step step)
{
  QueuedImage* record = nullptr;
  // `record` is both the place in the queue and the argument for the next step, so `step` must not
  // remove records.
  for (int end = img_PeekFirst(q, &record); end == kImgOk; end = img_NextRecord(record, &record)) {
    ImageHeader header{};
    BYTE* pixels = nullptr;
    if (img_GetHeader(record, &header) != kImgOk || header.colourKind != kColourRgb ||
        header.bitsPerComponent != 8 || img_LockPixels(record, &pixels) != kImgOk) {
      return -1;
    }
    const size_t count = PixelCount(header.width, header.height);
    // Only the image writer queues, but a block shorter than its header says is never read past.
    if (GlobalSize(record->pixels) < 3 * count) {
      img_UnlockPixels(record);
      return -1;
    }
    const int r = step(pixels, static_cast<LONG>(header.width), static_cast<LONG>(header.height), count);
    // Unlocked before the result is looked at, so an error from `step` does not leave the block
    // locked.
    img_UnlockPixels(record);
    if (r != 0) return r;
  }
  return 0;
}

int QueuedPasses(ColourProcessor* p, ImageQueue* q)
{
  const DWORD handle = p->enhancement;
  // Two passes are needed because the library derives its parameters from the whole group: each
  // image has to go through `param`, and `end` has to be called, before the first one can be
  // converted. Tone and an "acsp" profile come first, so the library measures the corrected
  // pixels.
  int r = EachQueued(q, [&](BYTE* px, LONG w, LONG h, size_t n) {
    if (p->imageSteps & kClrImageTone) clr_ApplyColourObject(p->tone, px, px, n);
    if (p->imageSteps & kClrImageProfileBefore) clr_ApplyColourObject(p->secondProfile, px, px, n);
    if ((p->imageSteps & kClrImageEnhance) && p->zux.param(handle, px, w, h) != 0) return -6;
    return 0;
  });
  if (r != 0) return r;
  if (p->imageSteps & kClrImageEnhance) {
    const int end = p->zux.end(handle);
    if (end == 1) {
      // Clearing the bit turns off the conversion in the second pass, while a later profile and
      // the matrix still run.
      p->imageSteps &= static_cast<WORD>(~kClrImageEnhance);  // this group needs no conversion
    } else if (end != 0) {
      return -6;
    }
  }
  return EachQueued(q, [&](BYTE* px, LONG w, LONG h, size_t n) {
    if (p->imageSteps & kClrImageEnhance) {
      // `convert` writes to a buffer of its own, so the queued pixels stay whole if it fails. The
      // extra byte keeps the request above zero for an empty image.
      auto* converted = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, 3 * n + 1));
      if (converted == nullptr) return -2;
      const int c = p->zux.convert(handle, px, converted, w, h);
      // The result goes back into the queued block, where the steps below expect it. The buffer is
      // freed before the error is returned.
      if (c == 0) std::memcpy(px, converted, 3 * n);
      GlobalFree(converted);
      if (c != 0) return -6;
    }
    if (p->imageSteps & kClrImageProfileAfter) clr_ApplyColourObject(p->secondProfile, px, px, n);
    if (p->imageSteps & kClrImageMatrix) util_ApplyColorMatrix(p->imageMatrix, px, px, n);
    return 0;
  });
}

}  // namespace

int clr_ProcessQueuedImages(ColourProcessor* p, ImageQueue* q, int groupEnd)
{
  if (q == nullptr) return -1;
  if (q->count == 0 || p == nullptr) return 0;
  // Enhancement needs the complete group, so a call that does not end one runs the other steps
  // without it.
  if (groupEnd == 0) p->imageSteps &= static_cast<WORD>(~kClrImageEnhance);
  const bool began = (p->imageSteps & kClrImageEnhance) != 0 && p->enhancement != 0;
  if (!began) p->imageSteps &= static_cast<WORD>(~kClrImageEnhance);
  // A failed begin returns here, before the queue is touched and without the remove call below,
  // which belongs to a set that was begun.
  if (began && p->zux.begin(p->enhancement, p->enhanceSwitch) != 0) return -6;
  int result = 0;
  // With no step left the queued pixels are already final, so locking the images is spared.
  if (p->imageSteps != 0) result = QueuedPasses(p, q);
  // The parameter set goes with every exit once it was begun, so the library never keeps one across groups.
  if (began) p->zux.remove(p->enhancement);
  return result;
}
