// The document's sheet and fax job file for a print from the host: the actions played in the fax-send sheet the
// start of the document opens, and the send list staged as the job file of setting 375.
#include "host/document_sheet.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/options.h"
#include "win/layer.h"
#include "win/ui_driver.h"
#include "win/windows.h"

// Surrounds a document with scripted sheet actions and, separately, stages a fax list as a job
// file. Queueing fills a DocumentSheetRun and passes on the address of its log, so the same object
// must stay in place until the end function has printed that log. Ending follows the document and
// turns logged problems and unplayed actions into one pass or fail.
bool host_QueueDocumentSheetActions(const HostOptions& options, DocumentSheetRun& run)
{
  // Leaves run.queued false, so the end function also returns true at once and touches no layer
  // state.
  if (options.actions.empty()) return true;
  if (!host_ReadSheetActionsFile(options.actions, run.actions)) return false;
  plat_ClearUiSteps();
  plat_ClearUiFaults();
  plat_ResetMessageBoxes();
  plat_RequireScriptedBoxes(TRUE);
  std::u16string snapshotFolder;
  if (!options.snapshot.empty() && !host_MountSnapshots(options.snapshot, &snapshotFolder)) return false;
  host_QueueSheetActions(run.actions, snapshotFolder, options.snapshot, &run.log);
  run.queued = true;
  return true;
}

bool host_EndDocumentSheetActions(DocumentSheetRun& run)
{
  if (!run.queued) return true;
  run.queued = false;
  // Read before the steps are cleared, or leftover actions could no longer be counted.
  const DWORD unused = plat_GetPendingUiSteps();
  plat_ClearUiSteps();
  plat_RequireScriptedBoxes(FALSE);
  plat_SetMessageBoxHandler(nullptr, nullptr);  // a standing answer of the script ends with it
  unsigned problems = host_PrintSheetMessages(stdout, run.log);
  if (unused != 0) {
    std::printf("fault: %u actions were left when the document ended\n", static_cast<unsigned>(unused));
    ++problems;
  }
  std::fflush(stdout);
  return problems == 0;
}

std::u16string host_StageFaxJobFile(const std::string& file)
{
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mirelhost: cannot read the fax list %s\n", file.c_str());
    return {};
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WCHAR folder[MAX_PATH + 1] = {};
  WCHAR path[MAX_PATH + 1] = {};
  // When the buffer is too small GetTempPathW returns the size it needs, so a result above
  // MAX_PATH means that folder holds no usable path.
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  HANDLE out = INVALID_HANDLE_VALUE;
  if (n != 0 && n <= MAX_PATH && GetTempFileNameW(folder, u"QVF", 0, path) != 0) {
    out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  DWORD written = 0;
  // The tests run in order: nothing is written without an open handle, and a short write counts as
  // a failure too.
  const bool ok = out != INVALID_HANDLE_VALUE &&
                  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (!ok) {
    std::fprintf(stderr, "mirelhost: cannot stage the fax list %s as a job file (error %u)\n", file.c_str(),
                 static_cast<unsigned>(GetLastError()));
    // GetTempFileNameW with a unique number of 0 creates the file itself, so once a name exists
    // there is something to delete even if the later open failed.
    if (path[0] != 0) (void)DeleteFileW(path);
    return {};
  }
  return path;
}
