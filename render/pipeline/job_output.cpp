// The job's output at the PDEV level: stream, engine and recipient channels, and the capture file.
#include "render/pipeline/job_output.h"

#include <cstring>

#include "render/draw/clr_census.h"
#include "render/pipeline/file_primitives.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/out_page_store.h"
#include "render/pipeline/out_stream.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/work_file.h"
#include "settings/process_services.h"
#include "win/windows.h"

namespace {

// Manages the output stream a PDEV holds and chooses where its bytes go: the engine's printer
// handle, a channel of its own for a recipient, or a temporary file. The stream has to be created
// before a channel is opened or a capture begun. A capture runs in a fixed order: begin attaches
// the file, end detaches it, send copies its bytes back through the same stream, and free deletes
// it. A non-null capture.name marks that a capture file exists and links these steps.
constexpr DWORD kCapturePiece = 4096;

}  // namespace

int job_CreateOutput(RenderPdev* pdev) {
  if (pdev == nullptr) return -1;
  pdev->job.pageStore = 0;
  // The old stream has to go before the pointer is overwritten, or nothing would refer to it any
  // more.
  if (pdev->output != nullptr) (void)job_DestroyOutput(pdev);
  pdev->output = out_CreateStream(sys_GetResourceModule());
  return pdev->output != nullptr ? 0 : -1;
}

int job_DestroyOutput(RenderPdev* pdev) {
  if (pdev == nullptr) return 0;
  pdev->job.pageStore = 0;
  if (pdev->output != nullptr) (void)out_DestroyStream(pdev->output);
  pdev->output = nullptr;
  return 0;
}

int job_OpenOutput(RenderPdev* pdev) {
  if (pdev == nullptr) return -1;
  pdev->job.pageStore = 0;
  (void)clr_ResetColourCensus(&pdev->job.census, 0, 0, kCensusIgnoreWhite);
  return out_OpenEngineChannel(pdev->output, pdev->channel.printer);
}

int job_CloseOutput(RenderPdev* pdev) {
  if (pdev != nullptr && out_HasChannel(pdev->output)) (void)out_CloseChannel(pdev->output);
  // The page stores' work file lives as long as the job; a failed delete leaves its entry for the next job.
  if (pdev != nullptr && (pdev->job.pageStore & JOB_STORE_OPEN) == 0) (void)out_DeletePageStoreFile(pdev->output);
  return 0;
}

int job_WriteBytes(RenderPdev* pdev, DWORD length, const BYTE* bytes) {
  if (pdev == nullptr || (pdev->job.state & JOB_PAGES_STARTED) == 0) return -1;
  return out_Write(pdev->output, length, bytes) < 0 ? -1 : 0;
}

int job_OpenRecipientChannel(RenderPdev* pdev, LPCWSTR documentName) {
  if (pdev == nullptr) return -1;
  return out_OpenOwnChannel(pdev->output, pdev->channel.printer, documentName);
}

int job_CloseRecipientChannel(RenderPdev* pdev) {
  if (pdev == nullptr || pdev->output == nullptr) return -1;
  const OutputStream* stream = pdev->output;
  // Checking the handle as well as the kind keeps the engine's own printer handle from being ended
  // as if this job had opened it.
  if (stream->channelKind == OUT_CHANNEL_ENGINE || stream->channel == pdev->channel.printer) {
    return out_CloseChannel(pdev->output);
  }
  return out_CloseOwnChannel(pdev->output);
}

int job_BeginCapture(RenderPdev* pdev) {
  if (pdev == nullptr || pdev->output == nullptr) return -1;
  // A capture left from before is deleted first; otherwise its name buffer would leak and its file
  // stay on disk.
  if (pdev->capture.name != nullptr) (void)job_FreeCaptureFile(pdev);
  // GMEM_FIXED makes the returned handle the pointer itself, so it can be used directly and passed
  // to GlobalFree.
  auto* name = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, UTIL_TEMP_PATH_CHARS * sizeof(WCHAR)));
  if (name == nullptr) return -1;
  if (util_MakeTempFileName(name) == 0) {
    GlobalFree(name);
    return -1;
  }
  const int result = out_AttachFile(pdev->output, name, nullptr, UTIL_FILE_CREATE_ALWAYS);
  // The file handle, not the result, decides whether the name is kept: with a file attached, even
  // a failing result leaves the name for job_FreeCaptureFile to clean up.
  if (pdev->output->outputFile == INVALID_HANDLE_VALUE) {
    (void)DeleteFileW(name);  // the name maker left the empty file
    GlobalFree(name);
    return -1;
  }
  pdev->capture.name = name;
  return result;
}

int job_EndCapture(RenderPdev* pdev) {
  if (pdev == nullptr) return -1;
  return out_DetachFile(pdev->output, nullptr);
}

int job_SendCaptureFile(RenderPdev* pdev) {
  if (pdev == nullptr || pdev->output == nullptr || pdev->capture.name == nullptr) return -1;
  if (pdev->output->mode != OUT_MODE_CHANNEL) return -1;
  const HANDLE file = util_OpenFile(pdev->capture.name, UTIL_FILE_READ_ONLY);
  if (file == INVALID_HANDLE_VALUE) return -1;
  // Pieces of the stream's buffer size: each goes through the buffer or straight to the channel.
  BYTE piece[kCapturePiece];
  int result = 0;
  for (;;) {
    DWORD read = 0;
    if (util_ReadFile(file, piece, sizeof piece, &read) == 0) {
      result = -1;
      break;
    }
    // A successful read of zero bytes is the end of the file: 10000 bytes go out as 4096, 4096 and
    // 1808, then the loop ends.
    if (read == 0) break;
    if (out_Write(pdev->output, read, piece) != static_cast<int>(read)) {
      result = -1;
      break;
    }
  }
  // A failed close reports -1 even when every piece was written.
  if (util_CloseFile(file) == 0) result = -1;
  return result;
}

int job_FreeCaptureFile(RenderPdev* pdev) {
  if (pdev == nullptr) return 0;
  if (pdev->capture.name != nullptr) {
    // A file that cannot go now is left to the next job's clean-up.
    if (!DeleteFileW(pdev->capture.name)) (void)out_RegisterTempFile(pdev->capture.name);
    GlobalFree(pdev->capture.name);
    // Null makes a repeated call skip the deletion and lets job_BeginCapture start afresh.
    pdev->capture.name = nullptr;
  }
  std::memset(pdev->capture.state, 0, sizeof pdev->capture.state);
  pdev->capture.word = 0;
  return 0;
}
