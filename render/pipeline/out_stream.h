// The output stream: every byte of a job passes through its 2,048-byte buffer and goes, by the stream's mode, to
// a spooler channel, the page store, a file, spooler and file together, or a file diverted for the image plug-in.
#pragma once

#include "render/pipeline/work_file.h"
#include "win/types.h"

// ---- Limits and codes ----------------------------------------------------------------------------------------

constexpr SHORT OUT_MODE_CLOSED = 0;
constexpr SHORT OUT_MODE_CHANNEL = 1;
constexpr SHORT OUT_MODE_PAGE_STORE = 2;
constexpr SHORT OUT_MODE_FILE = 3;
constexpr SHORT OUT_MODE_CHANNEL_AND_FILE = 4;
constexpr SHORT OUT_MODE_DIVERTED = 5;

constexpr DWORD OUT_BUFFER_BYTES = 2048;

// Resource strings of the file-write failure box: the caption, and the text while a saved copy is written.
constexpr UINT OUT_FAILURE_CAPTION_ID = 6;
constexpr UINT OUT_SAVED_COPY_TEXT_ID = 4;

// What the channel handle is, so that closing it does the right thing: the engine's own handle is only let go,
// a RAW job of the stream's own is ended and closed.
constexpr LONG OUT_CHANNEL_NONE = 0;
constexpr LONG OUT_CHANNEL_ENGINE = 1;
constexpr LONG OUT_CHANNEL_OWN = 2;

// ---- Records -------------------------------------------------------------------------------------------------

// What a diversion to the image plug-in's file puts aside and gives back afterwards.
struct OutDiversionState {
  SHORT savedMode;
  HANDLE savedOutputFile;  // INVALID_HANDLE_VALUE when no file was attached
};

struct PluginState;

struct OutputStream {
  SHORT mode;                    // OUT_MODE_*
  HANDLE channel;                // spooler channel; null when none
  DWORD firstGroup;              // page store: number of its first page group
  DWORD groupCount;              // page store: groups recorded
  GrowArray groupRecords;        // page store: one PageGroupRecord per group
  DWORD buffered;                // bytes waiting in buffer, 0..OUT_BUFFER_BYTES
  BYTE buffer[OUT_BUFFER_BYTES];
  WorkFile pageStore;            // page store: the recorded page groups
  HMODULE resourceModule;        // source of the failure-box texts
  HANDLE outputFile;             // INVALID_HANDLE_VALUE when no file is attached
  UINT failureTextId;            // resource string of the file-write failure text; 0 none
  GrowArray groupRanges;         // page store: one GroupRange per group
  RecordCursor cursor;           // page store: append and replay position
  OutDiversionState diversion;   // kept while the plug-in's file takes the page
  LONG channelKind;              // OUT_CHANNEL_*
  PluginState* plugin;           // the image plug-in of the document; null when none is loaded
  BOOL channelFailed;            // a write to the channel failed: its later bytes would follow a hole
};

// ---- Stream --------------------------------------------------------------------------------------------------
// Everything answers 0 (or a length) on success and -1 on failure unless said otherwise; results of steps are
// combined with OR, so any failing step fails the whole.

// A new closed stream (zero-filled global block) with an empty page-store part; null when out of memory.
OutputStream* out_CreateStream(HMODULE resourceModule);
// Closes a channel still held (by its kind), deletes a page-store file still open, closes a file still
// attached, frees the page-store arrays and the stream. -1 for null or when a step failed.
int out_DestroyStream(OutputStream* stream);

// Removes the work files earlier jobs left behind, then takes the graphics engine's printer handle as the
// channel: mode 1. A null handle gives mode 0 and -1.
int out_OpenEngineChannel(OutputStream* stream, HANDLE printer);
// Starts a RAW spool job of the stream's own on the same printer: mode 1. -1 (mode 0) when it cannot.
int out_OpenOwnChannel(OutputStream* stream, HANDLE printer, LPCWSTR documentName);
// 1 when a channel is set, else 0.
int out_HasChannel(const OutputStream* stream);
// Ends a diversion, a file attachment or a saved copy, flushes, then lets the channel go by its kind: the
// engine's handle is released, an own channel's job is ended and closed. Channel null, mode 0 afterwards;
// -1 when there was no channel or a step failed.
int out_CloseChannel(OutputStream* stream);
// Flushes, then ends the own channel's page and job and closes it; the handle is cleared in every case (it went
// to ClosePrinter). -1 when any of the three steps fails, or for an engine channel (which is left untouched).
int out_CloseOwnChannel(OutputStream* stream);

// Takes the length bytes whole: copied behind the buffered ones when they fit, else after one flush delivered
// directly by mode (never split between buffer and delivery; to the channel or the page store a write of at
// most a buffer's size goes in the same delivery as the flush). Answers the length, 0 for length 0 (bytes may
// then be null), -1 on failure. Its shape is that of a page-description byte sink (PdlWriteFn).
int out_Write(OutputStream* stream, DWORD length, const BYTE* bytes);
// out_Write behind an untyped stream pointer: the write function of a PdlWriter on this stream.
int out_WriteSink(void* stream, DWORD length, const BYTE* bytes);
// Delivers the buffered bytes by mode; the buffer is empty afterwards whether that succeeded or not.
int out_Flush(OutputStream* stream);
// Flushes and takes the new mode (0..5); -1 for a mode outside 0..5 (nothing changes then).
int out_SetMode(OutputStream* stream, SHORT mode);

// Opens the file (UTIL_FILE_CREATE_ALWAYS, else open always; UTIL_FILE_READ_ONLY), reports its end as *size,
// switches to mode 3 and keeps the handle; later bytes are appended. -1 when the file cannot be opened or
// positioned (the mode is unchanged then).
int out_AttachFile(OutputStream* stream, LPCWSTR name, DWORD* size, DWORD flags);
// Flushes, reports the file's end as *size, goes to mode 1 and closes the file.
int out_DetachFile(OutputStream* stream, DWORD* size);
// out_AttachFile, then the given mode.
int out_OpenFileOutput(OutputStream* stream, LPCWSTR name, DWORD* size, DWORD flags, SHORT mode);
// out_DetachFile, then the given mode.
int out_CloseFileOutput(OutputStream* stream, void* unused, SHORT mode);
// Only in mode 1: creates the file and sends every later byte to spooler and file (mode 4).
int out_BeginSavedCopy(OutputStream* stream, LPCWSTR path);
// Flushes, back to mode 1, and closes the file.
int out_EndSavedCopy(OutputStream* stream);

// Diverts the output into a new file (mode 5), keeping the mode and file it replaces; only from modes 1-4.
int out_BeginDiversion(OutputStream* stream, LPCWSTR fileName);
// Closes the diverted file and puts back the mode and file the diversion replaced; -1 outside mode 5.
int out_EndDiversion(OutputStream* stream);

// ---- Page-store part -----------------------------------------------------------------------------------------

// Appends raw bytes at the end of the page-store file (a failed write asks the work file's retry box).
int out_AppendToPageStore(OutputStream* stream, const BYTE* bytes, DWORD length);
