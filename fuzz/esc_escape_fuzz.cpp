// Fuzz target: sequences of private and application escapes with arbitrary sizes and payloads on one PDEV.
// Each call reads: u8 code selector, u8 state bits, u16 input size, u16 output size, then the input bytes.
// Buffers have exactly the sizes given (or are missing), so a read or write past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/esc_fuzz_pdev.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/esc_state.h"

namespace {

constexpr ULONG kCodes[] = {
    ESC_QUERYESCSUPPORT, ESC_SETCOPYCOUNT, ESC_PASSTHROUGH, ESC_GETTECHNOLOGY, ESC_APP_FEATURES, ESC_APP_IMAGE,
    ESC_APP_COLOUR, ESC_APP_LAYOUT, ESC_APP_DATA, 4213, 4215,
    DRVESC_OVERLAY_QUERY, DRVESC_GET_SETTINGS, DRVESC_STAMP_BRACKET, DRVESC_OVERLAY_TEXT_POS, DRVESC_SET_SETTINGS,
    DRVESC_GET_ANNOTATION, DRVESC_SET_ANNOTATION, DRVESC_ANNOTATION_BRACKET, DRVESC_QUERY_FAX_MODEL,
    DRVESC_QUERY_SIDES, DRVESC_SET_PRINTER_DATA, DRVESC_GET_PRINTER_DATA, DRVESC_QUERY_PAGE_NUMBER,
    DRVESC_SET_PAGE_MARGINS, DRVESC_UI_PRESENT, DRVESC_SETTINGS_LOCK, DRVESC_SET_DOCUMENT_NAME, DRVESC_SET_FAX_LIST,
    DRVESC_SET_JOB_HEADERS, DRVESC_GET_APP_ESC_STATE, DRVESC_SET_APP_ESC_STATE, DRVESC_QUERY_JOB_STATE,
    DRVESC_SET_WARNING_ACCEPTED, DRVESC_SET_JOB_IDENTITY, DRVESC_SET_TMBINFO, DRVESC_GET_APP_BLOB,
    DRVESC_SET_JOB_ID_RECORDS, DRVESC_SET_APP_VALUE, DRVESC_SET_APP_BLOB, DRVESC_SET_SPINFO, DRVESC_STORE_REQUEST,
    DRVESC_SET_FURTHER_BLOB, DRVESC_GET_FURTHER_BLOB, DRVESC_GET_JOB_ID, DRVESC_EXTRA_SHEET,
    DRVESC_SET_COUNTRY_CLASS, 0x5011,
};
constexpr size_t kCallHead = 6;
constexpr DWORD kStateBits[] = {JOB_OPEN, JOB_PAGES_STARTED, JOB_SIDE_IN_PROGRESS, JOB_LOGICAL_PAGE_OPEN,
                                JOB_PAGE_DRAWN};

// Sizes are scaled so that the records' own sizes (up to 5848 bytes) are reached: the u16 as given below 8192,
// else by 8 within 64 KiB.
ULONG Size(std::uint16_t raw) { return raw < 8192 ? raw : (raw & 0x1FFF) * 8u; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  escfuzz::FuzzPdev fuzz;
  RenderPdev* pdev = fuzz.Pdev();
  size_t at = 0;
  while (size - at >= kCallHead) {
    const ULONG code = kCodes[data[at] % std::size(kCodes)];
    const BYTE bits = data[at + 1];
    std::uint16_t inRaw = 0, outRaw = 0;
    std::memcpy(&inRaw, data + at + 2, 2);
    std::memcpy(&outRaw, data + at + 4, 2);
    at += kCallHead;
    // The job's state bits come with the call; the side and page flags need the job open to mean anything.
    LONG state = 0;
    for (size_t i = 0; i < std::size(kStateBits); ++i) {
      if ((bits >> i) & 1) state |= static_cast<LONG>(kStateBits[i]);
    }
    pdev->job.state = state;
    pdev->snapshot.nup = static_cast<WORD>((bits >> 5) & 7);
    const ULONG inSize = Size(inRaw);
    std::vector<BYTE> in(std::min<size_t>(inSize, size - at));
    if (!in.empty()) std::memcpy(in.data(), data + at, in.size());
    at += in.size();
    std::vector<BYTE> out(Size(outRaw));
    (void)esc_Escape(fuzz.Surface(), code, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(),
                     static_cast<ULONG>(out.size()), out.empty() ? nullptr : out.data());
  }
  return 0;
}
