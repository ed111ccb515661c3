// The job's output at the PDEV level: the stream's life, the engine channel of the job, the recipient channels
// of a fax broadcast and the capture file. Each answers 0 on success and -1 on failure unless said otherwise.
#pragma once

#include "win/types.h"

struct RenderPdev;

// Clears the page-store word and makes the stream (with the resource module); an earlier stream is destroyed.
int job_CreateOutput(RenderPdev* pdev);
// Clears the page-store word and destroys the stream; 0.
int job_DestroyOutput(RenderPdev* pdev);
// Clears the page-store word, resets the colour census and opens the stream on the engine's printer handle.
int job_OpenOutput(RenderPdev* pdev);
// Closes the channel when one is set (an own RAW channel is ended and closed); always 0.
int job_CloseOutput(RenderPdev* pdev);
// Writes the bytes while the job's pages have started; -1 before, or when the write fails.
int job_WriteBytes(RenderPdev* pdev, DWORD length, const BYTE* bytes);
// A RAW spool job of its own on the engine's printer, for every fax recipient after the first.
int job_OpenRecipientChannel(RenderPdev* pdev, LPCWSTR documentName);
// Lets the engine's channel go, or ends and closes an own one.
int job_CloseRecipientChannel(RenderPdev* pdev);
// Sends the job into a new temporary file (mode 3) whose name the PDEV keeps.
int job_BeginCapture(RenderPdev* pdev);
// Detaches the capture file.
int job_EndCapture(RenderPdev* pdev);
// Sends the captured file's bytes to the channel (mode 1 again after job_EndCapture), in pieces; -1 when there
// is no capture file, it cannot be read, or a write fails.
int job_SendCaptureFile(RenderPdev* pdev);
// Deletes the captured file (recording it for the next job's clean-up when that fails) and forgets it; 0.
int job_FreeCaptureFile(RenderPdev* pdev);
