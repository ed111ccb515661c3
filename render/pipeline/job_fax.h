// The job endings that replay the page store in their own way: a fax broadcast (one spool job per recipient,
// each with its header and cover sheet), a form registration (the first page as a form, with a saved copy of
// the job), and the hand-over of a captured job. 0 on success and -1 on failure unless said otherwise.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct CoverRecipient;

// Characters of a saved-copy path, its form name and its extension.
constexpr DWORD JOB_SAVED_COPY_PATH_CHARS = 261;
constexpr DWORD JOB_SAVED_COPY_NAME_CHARS = 9;
constexpr DWORD JOB_SAVED_COPY_EXTENSION_CHARS = 3;
// Resource strings: the extension, the folder box's text and caption.
constexpr UINT JOB_SAVED_COPY_EXTENSION_ID = 451;
constexpr UINT JOB_FOLDER_BOX_TEXT_ID = 2;
constexpr UINT JOB_FOLDER_BOX_CAPTION_ID = 6;
// Answers of job_CreateFolderPath besides 0.
constexpr int JOB_FOLDER_GO_ON = -1;   // a folder failed; the user chose to go on without the copy
constexpr int JOB_FOLDER_CANCEL = -2;  // a folder failed; the user cancelled

// ---- Fax ------------------------------------------------------------------------------------------------

// The PDEV's fax settings from its settings (all zero on a model that is not a fax model).
int job_ReadFaxSettings(RenderPdev* pdev);
// For a fax job: the settings read again and the send list replaced by the bytes. 0, or -1 when the bytes are
// no send list.
int job_ReloadFaxData(RenderPdev* pdev, const BYTE* bytes, DWORD length);
// The paper of a broadcast's cover sheets: the job's paper with its code and size, at the first page.
int job_PrepareFaxPaper(RenderPdev* pdev);
// One physical page with the fax cover sheet of the recipient.
int job_EmitCoverSheet(RenderPdev* pdev, const CoverRecipient* recipient);
// At the first page of a fax job with a cover sheet that is no broadcast: recipient 0's cover sheet.
int job_EmitFirstCoverSheet(RenderPdev* pdev);
// The stored pages once per recipient, each recipient after the first in a RAW spool job of its own; the
// results ORed, a failing recipient does not stop the others.
int job_ReplayFaxBroadcast(RenderPdev* pdev);
// Deletes the fax job file of setting 375 (only a "QVF" file directly in the temporary folder, not a link);
// -1 when it exists and cannot be deleted.
int job_DeleteFaxDataFile(RenderPdev* pdev);

// ---- Form registration and the saved copy ----------------------------------------------------------------

// End of a form-registration job: the open group ended, the saved copy begun (unless escape 0x502B set its
// word), the first page replayed as the form, the copy ended.
int job_EndFormRegistrationJob(RenderPdev* pdev);
// Prologue (with the form name), the first group with filter 1, EF, epilogue.
int job_ReplayFormRegistration(RenderPdev* pdev);
// The saved-copy path from a folder, a form name and an extension: the folder must be a local absolute path
// (a drive letter, a colon, a separator; no UNC or device path, no ".." component), the name and extension
// plain names. 1 with the path (JOB_SAVED_COPY_PATH_CHARS), 0 when refused or too long.
int job_BuildSavedCopyPath(const WCHAR* folder, const WCHAR* name, const WCHAR* extension, WCHAR* path);
// Creates the folder (job_CreateFolderPath) and starts the copy of every job byte into the file named by the
// folder (setting 1829), the form name (338) and the extension. 0 (also when the user chose to go on without a
// copy), -1 when cancelled, refused or when the copy cannot begin.
int job_BeginSavedCopy(RenderPdev* pdev);
int job_EndSavedCopy(RenderPdev* pdev);
// Creates every folder along the path (after the drive, or a share's server and share), following no link. 0;
// JOB_FOLDER_GO_ON or JOB_FOLDER_CANCEL by the user's answer to the box a failure shows.
int job_CreateFolderPath(HMODULE resources, const WCHAR* path);

// ---- Hand-over ----------------------------------------------------------------------------------------

// The request the hand-over makes of the optional outside service: (service, mode, data) with the captured
// file's name as data; 1 when the service took the file.
using JobServiceRequest = int (*)(void* service, int mode, void* data);
constexpr int JOB_SERVICE_TOOK_FILE = 1;
// Replaces the service request (process-wide); null puts back the stub of the absent service, which never
// takes a file.
void job_SetHandOverService(JobServiceRequest request);
// Hands the captured file to the optional outside service when escape 0x5030 asked for hand-overs: 0 when the
// service took it, else -1 (always, with the service absent).
int job_HandOverCaptureFile(RenderPdev* pdev);
// End of a captured job: the capture file detached and handed over; when the hand-over fails, the file's bytes
// go to the spooler channel instead, so that the job is printed all the same.
int job_FinishCapture(RenderPdev* pdev);
