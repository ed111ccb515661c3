// The image plug-in: its parameter blocks, loading and binding, the diversion of a replayed page into a file,
// the call, and the replacement page that carries the library's image.
#include "render/pipeline/img_plugin.h"

#include <cstring>

#include "render/draw/cmd_context.h"
#include "render/draw/cmp_binding.h"
#include "render/draw/cmp_codes.h"
#include "render/draw/pdl_encoders.h"
#include "render/pipeline/file_primitives.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/out_stream.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "win/windows.h"

namespace {

constexpr WORD kModelStringLibrary = 14;
constexpr WORD kModelStringData = 15;
constexpr WORD kSettingDuplex = 16;
constexpr WORD kSettingColourMode = 270;
constexpr WORD kSettingBookletKind = 321;
constexpr WORD kQueryPaper = 0x8001;
constexpr WORD kUserPaper = 262;
constexpr WORD kLeastPaperLength = 9000;
// An inch is 25.4 mm, so tenths of a millimetre times dots per inch, divided by this, gives
// pixels.
constexpr LONG kTenthsPerInch = 254;
constexpr FLOAT kPdlUnitsPerInch = 72.0f;
constexpr DWORD kResultPiece = 65536;

constexpr DWORD kOptionValues[kPluginOptionValues] = {0, 1, 0, 0, 2, 4, 2, 1, 8, 0, 0,
                                                      1, 0, 0, 8, 0, 2, 3, 0, 1, 8192, 0xFF000000};
constexpr DWORD kOptionTail[3] = {2, 0, 0};

// Image header values of the replacement page.
constexpr BYTE kNoMask = 1;
constexpr BYTE kDataFollows = 2;
constexpr BYTE kColourPage = 2;
constexpr BYTE kBitsPerComponent = 8;

// Null covers a missing PDEV, a missing output stream and a plug-in that is not loaded, so callers
// need one test before using pdev->output.
PluginState* State(const RenderPdev* pdev)
{
  return pdev != nullptr && pdev->output != nullptr ? pdev->output->plugin : nullptr;
}

// A length in tenths of a millimetre as pixels, rounded half up; 0 when it does not fit 16 bits.
WORD Pixels(WORD tenths, LONG resolution)
{
  // Adding half the divisor rounds: 2100 tenths at 600 dpi give 1260127 / 254 = 4961. The 64-bit
  // product keeps large resolutions from overflowing.
  const long long p = (static_cast<long long>(tenths) * resolution + kTenthsPerInch / 2) / kTenthsPerInch;
  return p > 0xFFFF ? 0 : static_cast<WORD>(p);
}

LONG Resolution(RenderPdev* pdev)
{
  return job_ResolutionX(pdev);
}

// The largest size the model's user paper takes; -1 when the model has no such paper.
int UserPaperMaxSize(RenderPdev* pdev, MdbSizePair* size)
{
  WORD value = kUserPaper;
  WORD type = 0;
  void* record = nullptr;
  if (mdb_QueryById(MDB_FULL, pdev->model, pdev->linked, kQueryPaper, &value, &type, &record) != MDB_OK ||
      record == nullptr) {
    return -1;
  }
  auto* paper = static_cast<ModelRecord*>(record);
  // The status is kept so that the record is freed on both outcomes before returning.
  const int status = mdb_GetPaperMaxSize(paper, size);
  (void)mdb_FreeRecord(&paper, MDB_TYPE_OWN);
  return status == 0 ? 0 : -1;
}

// Strings from the model database go back through mdb_FreeBlock, while the name buffers come from
// GlobalAlloc and go to GlobalFree. The two helpers are not interchangeable.
void FreeText(WCHAR** text)
{
  if (*text != nullptr) mdb_FreeBlock(*text);
  *text = nullptr;
}

void FreeName(WCHAR** name)
{
  if (*name != nullptr) GlobalFree(*name);
  *name = nullptr;
}

// Deletes a temporary file the plug-in state names and forgets the name.
void DeleteNamed(WCHAR* name)
{
  if (name == nullptr || name[0] == 0) return;
  (void)DeleteFileW(name);
  // An empty name means that there is no file, so the name is cleared even when the deletion fails
  // and no later step uses it.
  name[0] = 0;
}

// Everything the state holds goes; the state itself is zero afterwards.
void Release(PluginState* state)
{
  // The files go first because their names live in the buffers freed next. Null members are
  // skipped, so a partly built state can be released too. The final clearing also drops callHB,
  // which points into the unloaded library.
  DeleteNamed(state->pageFile);
  DeleteNamed(state->resultFile);
  FreeName(&state->pageFile);
  FreeName(&state->resultFile);
  FreeText(&state->libraryName);
  FreeText(&state->dataName);
  if (state->module != nullptr) FreeLibrary(state->module);
  std::memset(state, 0, sizeof *state);
}

int BuildBlocks(RenderPdev* pdev, PluginState* state)
{
  if (img_BuildOptionsBlock(job_Setting(pdev, kSettingColourMode), &state->options) != 0) return -1;
  img_BuildStatusBlock(&state->status);
  std::memset(state->work, 0, sizeof state->work);
  MdbSizePair largest{};
  if (UserPaperMaxSize(pdev, &largest) != 0) return -1;
  WCHAR temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns the length without the terminator on success and a larger needed size
  // when the buffer is too small, so anything above MAX_PATH is a failure.
  if (length == 0 || length > MAX_PATH) return -1;
  const PluginDeviceInputs inputs{Resolution(pdev), largest.width, largest.length, job_Setting(pdev, kSettingDuplex),
                                  job_Setting(pdev, kSettingBookletKind), temp};
  return img_BuildDeviceBlock(inputs, &state->device);
}

// The data folder handed to the library: the driver folder joined with model string 15 (the driver folder
// itself when the model names none).
int DataFolder(const PluginState* state, char* ansi)
{
  WCHAR folder[SYS_MODULE_DIR_CHARS] = {};
  if (!sys_GetModuleDirectory(folder, sizeof folder)) return -1;
  if (state->dataName == nullptr || state->dataName[0] == 0) return img_ToAnsiName(folder, ansi);
  WCHAR path[MAX_PATH] = {};
  if (!cmp_MakeLibraryPath(folder, state->dataName, path, MAX_PATH)) return -1;
  return img_ToAnsiName(path, ansi);
}

// Calls the library on the diverted page; 0 when it wrote the result file.
int CallPlugin(PluginState* state)
{
  char data[kPluginAnsiNameBytes] = {};
  char page[kPluginAnsiNameBytes] = {};
  char result[kPluginAnsiNameBytes] = {};
  if (DataFolder(state, data) != 0 || img_ToAnsiName(state->pageFile, page) != 0) return -1;
  // Making the name also creates the file empty. If the library reports success without writing,
  // the size is still 0 and img_WritePluginResult refuses it.
  if (!util_MakeTempFileName(state->resultFile)) {
    state->resultFile[0] = 0;
    return -1;
  }
  if (img_ToAnsiName(state->resultFile, result) != 0) return -1;
  // The entry is looked at before every call: a state without it never calls.
  if (state->module == nullptr || state->callHB == nullptr) return -1;
  // The library reports success as non-zero, the opposite of the 0 and -1 used here.
  return state->callHB(page, result, &state->options, &state->status, &state->device, state->work, data) != 0 ? 0
                                                                                                            : -1;
}

// The replacement page: the saved page begin, a transform that puts device pixels on the page, the image, the
// page output and the page end. Written with plug-in mode off and as if the page were begun.
int WriteReplacementPage(RenderPdev* pdev, const PluginState* state)
{
  const PluginPageBegin& b = state->begin;
  // Without a page begin noted during the diversion there are no operands to repeat, and nothing
  // has been changed yet that would need restoring.
  if (b.saved == 0) return -1;
  const LONG resolution = pdev->layout.placement.resolutionX;
  if (resolution < 1) return -1;
  // Both values are changed for the time of writing and put back at the end. The steps below are
  // therefore chained through result; an early return would leave the job with the wrong mode and
  // side state.
  const DWORD saved1343 = pdev->snapshot.setting1343;
  const LONG savedState = pdev->job.state;
  pdev->snapshot.setting1343 = 0;
  int result = job_ResetCommandState(pdev, 0);
  pdev->job.state |= JOB_SIDE_IN_PROGRESS;
  result |= job_WriteBeginPage(pdev, b.colour, b.trayByte, b.paperCode, b.width, b.length,
                               static_cast<DWORD>(b.orientation));
  // Pixels become units of 1/72 inch: at 600 dpi f is 0.12. The negative vertical factor turns the
  // rows over, so for 2970 tenths, or 7015 rows, row 0 lands at 841.8 and the last edge at 0.
  const FLOAT f = kPdlUnitsPerInch / static_cast<FLOAT>(resolution);
  // The integer division cuts off the fraction just as img_WritePluginResult does for the image
  // height, so the offset and the image agree on the number of rows.
  const FLOAT height = static_cast<FLOAT>(static_cast<LONG>(pdev->layout.placement.paper.paperLength) * resolution /
                                          kTenthsPerInch);
  const FLOAT transform[6] = {f, 0, 0, -f, 0, height * f};
  if (result == 0) result |= job_SetPageTransform(pdev, transform);
  if (result == 0) result |= img_WritePluginResult(pdev);
  // With form registration in the plan the page output is left out and the page is only ended.
  if (result == 0 && !job_ReadPlan(pdev).formRegistration) result |= job_EmitPageOutput(pdev);
  if (result == 0) result |= job_EmitEndPage(pdev);
  // Only the side bit returns to its former value; other state bits changed by the writers above
  // are kept.
  pdev->job.state = (pdev->job.state & ~JOB_SIDE_IN_PROGRESS) | (savedState & JOB_SIDE_IN_PROGRESS);
  pdev->snapshot.setting1343 = saved1343;
  return result;
}

}  // namespace

int img_BuildOptionsBlock(LONG colourMode, PluginOptionsBlock* options)
{
  if (options == nullptr) return -1;
  std::memset(options, 0, sizeof *options);
  // The block is already zero here, so a refused mode leaves no values of an earlier build behind.
  if (colourMode < 0 || colourMode > 2) return -1;
  options->size = kPluginOptionsSize;
  options->colourMode = static_cast<DWORD>(colourMode);
  std::memcpy(options->values, kOptionValues, sizeof kOptionValues);
  std::memcpy(options->tail, kOptionTail, sizeof kOptionTail);
  return 0;
}

void img_BuildStatusBlock(PluginStatusBlock* status)
{
  if (status == nullptr) return;
  std::memset(status, 0, sizeof *status);
  status->size = kPluginStatusSize;
}

int img_BuildDeviceBlock(const PluginDeviceInputs& inputs, PluginDeviceBlock* device)
{
  if (device == nullptr) return -1;
  std::memset(device, 0, sizeof *device);
  if (inputs.resolution < 1 || inputs.resolution > 0xFFFF || inputs.tempFolder == nullptr) return -1;
  device->size = kPluginDeviceSize;
  device->value4 = 0x1000000;
  device->value8 = 0x800000;
  device->value12 = 0x800000;
  for (WORD& r : device->resolution) r = static_cast<WORD>(inputs.resolution);
  // A shorter paper is raised to 900 mm: 2970 tenths count as 9000, which at 600 dpi gives a
  // height of 21260 pixels.
  const WORD length = inputs.maxLength < kLeastPaperLength ? kLeastPaperLength : inputs.maxLength;
  device->maxWidth = Pixels(inputs.maxWidth, inputs.resolution);
  device->maxHeight = Pixels(length, inputs.resolution);
  // Pixels returns 0 for a size beyond 16 bits as well as for one that rounds to nothing. With the
  // least length of 9000 tenths, the height fits up to a resolution of 1849.
  if (device->maxWidth == 0 || device->maxHeight == 0) return -1;
  // The folder with its backslash must fit the field.
  WCHAR folder[kPluginAnsiNameBytes] = {};
  size_t n = 0;
  while (inputs.tempFolder[n] != 0) {
    // One place stays free for the terminator, so at most 259 characters are taken. A folder
    // without its backslash may have only 258, because the backslash needs a place too.
    if (n + 1 >= kPluginAnsiNameBytes) return -1;
    folder[n] = inputs.tempFolder[n];
    ++n;
  }
  if (n == 0) return -1;
  if (folder[n - 1] != u'\\') {
    if (n + 1 >= kPluginAnsiNameBytes) return -1;
    folder[n] = u'\\';
  }
  if (img_ToAnsiName(folder, device->tempFolder) != 0) return -1;
  // Setting 2 gives 2, or 3 when the booklet kind is 2; setting 3 gives 3. Everything else gives
  // 1, so a booklet kind has no effect without duplex setting 2.
  device->duplex = inputs.duplex == 2 ? (inputs.bookletKind == 2 ? 3 : 2) : inputs.duplex == 3 ? 3 : 1;
  return 0;
}

int img_ToAnsiName(const WCHAR* text, char* out)
{
  if (text == nullptr || out == nullptr) return -1;
  std::memset(out, 0, kPluginAnsiNameBytes);
  // The length -1 includes the terminator in the conversion, so a text that does not fit with it
  // fails. A character the code page lacks is no failure: it may become a look-alike or a question
  // mark, which is why the text is converted back below.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, out, static_cast<int>(kPluginAnsiNameBytes), nullptr,
                                        nullptr);
  // A failed conversion can leave part of the text in the buffer, so it is wiped and no caller can
  // pass on half a name.
  if (bytes <= 0) {
    std::memset(out, 0, kPluginAnsiNameBytes);
    return -1;
  }
  // Only a name that comes back unchanged names the same file for the library.
  WCHAR back[kPluginAnsiNameBytes] = {};
  const int chars = MultiByteToWideChar(CP_ACP, 0, out, -1, back, static_cast<int>(kPluginAnsiNameBytes));
  size_t n = 0;
  while (text[n] != 0 && back[n] == text[n]) ++n;
  // Both texts must end at the same place; a difference stops the scan early and leaves text[n]
  // non-zero, or back[n] when the returned text is longer.
  if (chars <= 0 || text[n] != 0 || back[n] != 0) {
    std::memset(out, 0, kPluginAnsiNameBytes);
    return -1;
  }
  return 0;
}

int img_LoadPluginLibrary(PluginState* state, const WCHAR* folder, const WCHAR* name)
{
  if (state == nullptr) return -1;
  WCHAR path[MAX_PATH] = {};
  if (!cmp_MakeLibraryPath(folder, name, path, MAX_PATH)) return -1;
  // With this flag and a full path, Windows looks for the library's own dependencies in the
  // library's folder instead of the program's.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return -1;
  auto entry = reinterpret_cast<PluginCallFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "callHB")));
  // A library without the export is unloaded at once. The state is written only when both module
  // and entry are there, so it never holds one without the other.
  if (entry == nullptr) {
    FreeLibrary(module);
    return -1;
  }
  state->module = module;
  state->callHB = entry;
  return 0;
}

int img_LoadPlugin(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->output == nullptr) return -1;
  (void)img_FreePlugin(pdev);
  // Without the model nothing can be built or named: nothing is loaded, and the document's pages fail.
  if (pdev->model == nullptr) return -1;
  // GPTR zeroes the state, and Release depends on that: on a failure below, members not reached
  // yet are null and are skipped.
  auto* state = static_cast<PluginState*>(GlobalAlloc(GPTR, sizeof(PluginState)));
  if (state == nullptr) return -1;
  int result = BuildBlocks(pdev, state);
  if (result == 0 && (mdb_GetModelFileName(pdev->model, kModelStringLibrary, &state->libraryName) != MDB_OK ||
                      state->libraryName == nullptr)) {
    result = -1;
  }
  // Unlike the library name, the data name is optional. A failure here is not an error and leaves
  // it null.
  if (result == 0 && mdb_GetModelFileName(pdev->model, kModelStringData, &state->dataName) != MDB_OK) {
    state->dataName = nullptr;
  }
  WCHAR folder[SYS_MODULE_DIR_CHARS] = {};
  if (result == 0 && !sys_GetModuleDirectory(folder, sizeof folder)) result = -1;
  if (result == 0) result = img_LoadPluginLibrary(state, folder, state->libraryName);
  if (result == 0) {
    state->pageFile = static_cast<WCHAR*>(GlobalAlloc(GPTR, kPluginNameBufferBytes));
    state->resultFile = static_cast<WCHAR*>(GlobalAlloc(GPTR, kPluginNameBufferBytes));
    if (state->pageFile == nullptr || state->resultFile == nullptr) result = -1;
  }
  // All failures after the allocation meet here. The state is not attached to the stream yet, so
  // State never returns a half-built one.
  if (result != 0) {
    Release(state);
    GlobalFree(state);
    return -1;
  }
  pdev->output->plugin = state;
  return 0;
}

int img_FreePlugin(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  PluginState* state = State(pdev);
  // Nothing loaded counts as success, which lets img_LoadPlugin call this unconditionally to drop
  // an earlier plug-in.
  if (state == nullptr) return 0;
  (void)img_DiscardPage(pdev);
  // The diversion has to be over by now, because the name of its file is freed here.
  Release(state);
  GlobalFree(state);
  pdev->output->plugin = nullptr;
  return 0;
}

int img_IsPluginLoaded(const RenderPdev* pdev) { return State(pdev) != nullptr ? 1 : 0; }

int img_DivertPageToPlugin(RenderPdev* pdev)
{
  PluginState* state = State(pdev);
  // A second diversion is refused while one is running, since it would overwrite the name of the
  // page file in use.
  if (state == nullptr || img_IsPageDiverted(pdev) != 0) return -1;
  // Clearing the operands keeps a page that notes no begin from being replaced with those of the
  // page before.
  state->begin = PluginPageBegin{};
  if (!util_MakeTempFileName(state->pageFile)) {
    state->pageFile[0] = 0;
    return -1;
  }
  // The file already exists from the making of its name, so it must be deleted when the stream
  // cannot be diverted to it.
  if (out_BeginDiversion(pdev->output, state->pageFile) != 0) {
    DeleteNamed(state->pageFile);
    return -1;
  }
  return 0;
}

int img_IsPageDiverted(const RenderPdev* pdev)
{
  // A non-null state also proves that the output stream exists, so the mode can be read without
  // another test.
  return State(pdev) != nullptr && pdev->output->mode == OUT_MODE_DIVERTED ? 1 : 0;
}

int img_EndPageDiversion(RenderPdev* pdev)
{
  PluginState* state = State(pdev);
  if (state == nullptr || img_IsPageDiverted(pdev) == 0) return -1;
  // Deleting the file also empties its name, and that is what makes a later img_RunPluginOnPage
  // skip the call and fail.
  if (out_EndDiversion(pdev->output) != 0) {
    // A page file not written whole is no page to render.
    DeleteNamed(state->pageFile);
    return -1;
  }
  return 0;
}

int img_DiscardPage(RenderPdev* pdev)
{
  PluginState* state = State(pdev);
  if (state == nullptr) return -1;
  // The stream writes to the page file until the diversion ends, so this comes before the
  // deletion. A failure to end it is returned, but the files and operands are cleared all the
  // same.
  const int result = img_IsPageDiverted(pdev) != 0 ? out_EndDiversion(pdev->output) : 0;
  DeleteNamed(state->pageFile);
  DeleteNamed(state->resultFile);
  state->begin = PluginPageBegin{};
  return result;
}

int img_RunPluginOnPage(RenderPdev* pdev)
{
  PluginState* state = State(pdev);
  if (state == nullptr) return -1;
  int result = -1;
  // The page must have gone through img_DivertPageToPlugin and img_EndPageDiversion first. While
  // the diversion runs, the page file is incomplete and the replacement page would be written into
  // it instead of the job.
  if (state->pageFile[0] != 0 && img_IsPageDiverted(pdev) == 0 && CallPlugin(state) == 0) {
    result = WriteReplacementPage(pdev, state);
  }
  (void)img_DiscardPage(pdev);
  return result;
}

int img_WritePluginResult(RenderPdev* pdev)
{
  PluginState* state = State(pdev);
  if (state == nullptr || pdev->commands == nullptr || state->resultFile[0] == 0) return -1;
  const LONG resolution = pdev->layout.placement.resolutionX;
  const LayPrintableArea& paper = pdev->layout.placement.paper;
  // These sizes are cut off, not rounded as in Pixels: 2100 tenths at 600 dpi give 4960 here and
  // 4961 there. The bounds below exist because the image header holds them in 16 bits.
  const long long width = static_cast<long long>(paper.paperWidth) * resolution / kTenthsPerInch;
  const long long height = static_cast<long long>(resolution) * paper.paperLength / kTenthsPerInch;
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return -1;
  HANDLE file = util_OpenFile(state->resultFile, UTIL_FILE_READ_ONLY);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const LONGLONG size = util_SeekFileEnd(file);
  // An empty result is a failure, and the upper bound is the largest count the 32-bit dataBytes
  // can hold. The seek back is needed because measuring the size left the position at the end.
  int result = size > 0 && size <= 0xFFFFFFFF && util_SeekFile(file, 0) == 0 ? 0 : -1;
  if (result == 0) {
    PdlImageOperands image{};
    // The image's own matrix is the identity; scaling and turning over come from the page
    // transform that WriteReplacementPage has set.
    image.transform[0] = 1;
    image.transform[3] = 1;
    image.width = static_cast<WORD>(width);
    image.height = static_cast<WORD>(height);
    image.maskFlag = kNoMask;
    image.dataFlag = kDataFollows;
    image.colourKind = state->begin.colour == kColourPage ? kColourRgb : kColourGrey;
    image.bitsPerComponent = kBitsPerComponent;
    image.compression = kCompressionLossless;
    // The header announces the exact number of bytes, so the loop below has to send precisely that
    // many.
    image.dataBytes = static_cast<DWORD>(size);
    result = pdl_BeginImage(pdev->commands, &image);
  }
  auto* piece = result == 0 ? static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kResultPiece)) : nullptr;
  if (result == 0 && piece == nullptr) result = -1;
  for (LONGLONG left = size; result == 0 && left > 0;) {
    // A result of 150000 bytes goes out in pieces of 65536, 65536 and 18928.
    const DWORD want = left < static_cast<LONGLONG>(kResultPiece) ? static_cast<DWORD>(left) : kResultPiece;
    DWORD got = 0;
    // A short read counts as a failure too, since fewer bytes would follow than the header
    // announced.
    if (!util_ReadFile(file, piece, want, &got) || got != want) {
      result = -1;
      break;
    }
    result = pdl_WriteRawData(pdev->commands, piece, got);
    left -= got;
  }
  if (piece != nullptr) GlobalFree(piece);
  (void)util_CloseFile(file);
  return result;
}

void img_NotePageBegin(RenderPdev* pdev, BYTE colour, BYTE trayByte, BYTE paperCode, FLOAT width, FLOAT length,
                       DWORD orientation)
{
  // Page begins outside a diversion are ignored, so writing the replacement page cannot disturb
  // the operands it is built from. Passing this test also means that State is not null below.
  if (img_IsPageDiverted(pdev) == 0) return;
  PluginPageBegin& b = State(pdev)->begin;
  b.colour = colour;
  b.trayByte = trayByte;
  b.paperCode = paperCode;
  b.width = width;
  b.length = length;
  b.orientation = static_cast<LONG>(orientation);
  b.saved = TRUE;
}

void img_LimitPdlVersion(RenderPdev* pdev)
{
  // The version is only ever lowered; a job already at or below the limit is left alone.
  if (pdev == nullptr || pdev->snapshot.pdlVersion <= kPdlGateSecondCoder) return;
  pdev->snapshot.pdlVersion = kPdlGateSecondCoder;
  // The command context keeps its own version, so it is changed together with the snapshot.
  if (pdev->commands != nullptr) pdl_SetPdlVersion(pdev->commands, kPdlGateSecondCoder);
}

void img_RestorePdlVersion(RenderPdev* pdev)
{
  if (pdev == nullptr) return;
  // The version is asked from the job again rather than from a saved copy, so this also works when
  // no limit was applied before.
  pdev->snapshot.pdlVersion = job_GetPdlVersion(pdev);
  if (pdev->commands != nullptr) pdl_SetPdlVersion(pdev->commands, pdev->snapshot.pdlVersion);
}
