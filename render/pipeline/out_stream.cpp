// The output stream: the buffer, delivery by mode, the channels, file attachment, the saved copy and the
// diversion, and the file-write failure box.
#include "render/pipeline/out_stream.h"

#include <climits>
#include <cstring>

#include "render/pipeline/common_members.h"
#include "win/windows.h"

namespace {

// The failure box's texts come from the resource file and are not bounded; these hold any we ship.
constexpr int kCaptionChars = 256;
constexpr int kTextChars = 1024;
constexpr UINT kFailureBoxStyle = MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND;

bool IsOpenMode(SHORT mode) { return mode >= OUT_MODE_CHANNEL && mode <= OUT_MODE_DIVERTED; }
bool IsKnownMode(SHORT mode) { return mode >= OUT_MODE_CLOSED && mode <= OUT_MODE_DIVERTED; }
bool ToChannel(SHORT mode) { return mode == OUT_MODE_CHANNEL || mode == OUT_MODE_CHANNEL_AND_FILE; }
bool ToFile(SHORT mode) { return mode >= OUT_MODE_FILE && mode <= OUT_MODE_DIVERTED; }
// Modes whose delivery treats a flush and a direct write alike, so that the two may go as one: the page store
// and the channel alone (a file asks the failure box differently for each).
bool Gathers(SHORT mode) { return mode == OUT_MODE_PAGE_STORE || mode == OUT_MODE_CHANNEL; }

void ResetPageStorePart(OutputStream* stream) {
  stream->firstGroup = 0;
  stream->groupCount = 0;
  out_InitArray(&stream->groupRecords);
  out_InitArray(&stream->groupRanges);
  out_CursorInit(&stream->cursor);
}

// Asks the user whether a failed file write is to be tried again: IDOK or another answer. 0 when the texts
// cannot be prepared (the write then fails at once).
int ShowFailureBox(const OutputStream* stream) {
  auto* caption = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kCaptionChars * sizeof(WCHAR)));
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kTextChars * sizeof(WCHAR)));
  int answer = 0;
  if (caption != nullptr && text != nullptr) {
    if (stream->resourceModule != nullptr) {
      (void)LoadStringW(stream->resourceModule, OUT_FAILURE_CAPTION_ID, caption, kCaptionChars);
      // Id 0 names no text: the box shows an empty one.
      if (stream->failureTextId != 0) (void)LoadStringW(stream->resourceModule, stream->failureTextId, text, kTextChars);
    }
    answer = MessageBoxW(GetActiveWindow(), text, caption, kFailureBoxStyle);
  }
  if (caption != nullptr) GlobalFree(caption);
  if (text != nullptr) GlobalFree(text);
  return answer;
}

// Writes the bytes into the output file. A call that fails or takes nothing asks the failure box: OK writes
// what is still unwritten, anything else gives up. A call that takes only part of the bytes goes on with the
// rest unasked when `repeatShort` (a direct write), else asks first (a flush).
int DeliverToFile(const OutputStream* stream, const BYTE* bytes, DWORD length, bool repeatShort) {
  if (stream->outputFile == INVALID_HANDLE_VALUE) return -1;  // no file: nothing a retry could mend
  DWORD done = 0;
  while (done < length) {
    DWORD written = 0;
    const int ok = util_WriteFile(stream->outputFile, bytes + done, length - done, &written);
    if (written > length - done) written = length - done;
    done += written;
    if (done == length) break;
    if (ok != 0 && written != 0 && repeatShort) continue;
    if (ShowFailureBox(stream) != IDOK) return -1;
  }
  return 0;
}

// Delivers bytes by the stream's mode: into the page store, to the channel, to the file (the channel first in
// mode 4, and its failure does not keep the bytes from the file).
int Deliver(OutputStream* stream, const BYTE* bytes, DWORD length, bool direct) {
  if (stream->mode == OUT_MODE_PAGE_STORE) return out_AppendToPageStore(stream, bytes, length);
  int result = 0;
  if (ToChannel(stream->mode) && stream->channelFailed) {
    // Bytes lost to a failed write leave a hole in the job: nothing after it may reach the channel (a page's
    // drawing without the page's start would print outside any page). Every later delivery fails too.
    result = -1;
  } else if (ToChannel(stream->mode)) {
    DWORD written = 0;
    const BOOL ok = util_WriteChannel(stream->channel, bytes, length, &written);
    // A flush fits in one piece, so the count written is all of it; a direct write has its pieces checked by
    // the channel write itself.
    if (!ok || (!direct && written != length)) {
      stream->channelFailed = TRUE;
      result = -1;
    }
  }
  if (ToFile(stream->mode)) result |= DeliverToFile(stream, bytes, length, direct);
  return result;
}

// The steps that must precede letting a channel go: a diversion ends, an attached file is detached and a
// saved copy ends, so that no file stays open behind a closed stream.
int EndFileModes(OutputStream* stream) {
  int result = 0;
  if (stream->mode == OUT_MODE_DIVERTED) result |= out_EndDiversion(stream);
  if (stream->mode == OUT_MODE_FILE) {
    result |= out_DetachFile(stream, nullptr);
  } else if (stream->mode == OUT_MODE_CHANNEL_AND_FILE) {
    result |= out_EndSavedCopy(stream);
  }
  return result;
}

// Mode 1 on the channel, remembering its kind; a null channel leaves the stream closed.
int TakeChannel(OutputStream* stream, HANDLE channel, LONG kind) {
  if (channel == nullptr) {
    stream->mode = OUT_MODE_CLOSED;
    return -1;
  }
  stream->channel = channel;
  stream->channelKind = kind;
  stream->mode = OUT_MODE_CHANNEL;
  stream->buffered = 0;
  stream->channelFailed = FALSE;
  return 0;
}

void ForgetChannel(OutputStream* stream) {
  stream->channel = nullptr;
  stream->channelKind = OUT_CHANNEL_NONE;
  stream->mode = OUT_MODE_CLOSED;
  stream->channelFailed = FALSE;
}

}  // namespace

// ---- Stream --------------------------------------------------------------------------------------------------

OutputStream* out_CreateStream(HMODULE resourceModule) {
  auto* stream = static_cast<OutputStream*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(OutputStream)));
  if (stream == nullptr) return nullptr;
  stream->mode = OUT_MODE_CLOSED;
  stream->channel = nullptr;
  stream->channelKind = OUT_CHANNEL_NONE;
  stream->outputFile = INVALID_HANDLE_VALUE;
  stream->failureTextId = 0;
  stream->resourceModule = resourceModule;
  stream->diversion.savedMode = OUT_MODE_CLOSED;
  stream->diversion.savedOutputFile = INVALID_HANDLE_VALUE;
  ResetPageStorePart(stream);
  (void)out_InitWorkFile(&stream->pageStore, 0, resourceModule);
  return stream;
}

int out_DestroyStream(OutputStream* stream) {
  if (stream == nullptr) return -1;
  int result = 0;
  if (stream->channel != nullptr) (void)out_CloseChannel(stream);
  // Without a channel a file may still be attached (or diverted); its handle must not outlive the stream.
  if (stream->mode == OUT_MODE_DIVERTED) (void)out_EndDiversion(stream);
  if (stream->outputFile != INVALID_HANDLE_VALUE) {
    (void)util_CloseFile(stream->outputFile);
    stream->outputFile = INVALID_HANDLE_VALUE;
  }
  out_FreeArray(&stream->groupRecords);
  out_FreeArray(&stream->groupRanges);
  // A page store still open (an aborted job) goes with the stream rather than staying open until the process
  // ends; its registry entry makes the next job remove the file should the delete fail.
  if (stream->pageStore.handle != INVALID_HANDLE_VALUE || stream->pageStore.name[0] != u'\0') {
    result |= out_DeleteWorkFile(&stream->pageStore);
  }
  result |= out_InitWorkFile(&stream->pageStore, 0, stream->resourceModule);
  GlobalFree(stream);
  return result;
}

int out_OpenEngineChannel(OutputStream* stream, HANDLE printer) {
  if (stream == nullptr) return -1;
  // Another channel still held would be lost: an own one would leave its spool job open.
  if (stream->channel != nullptr) (void)out_CloseChannel(stream);
  // A page-store file an earlier job kept would lose its handle to the reset below.
  if (stream->pageStore.handle != INVALID_HANDLE_VALUE) (void)out_DeleteWorkFile(&stream->pageStore);
  (void)out_InitWorkFile(&stream->pageStore, 1, stream->resourceModule);
  return TakeChannel(stream, util_UseEngineChannel(printer), OUT_CHANNEL_ENGINE);
}

int out_OpenOwnChannel(OutputStream* stream, HANDLE printer, LPCWSTR documentName) {
  if (stream == nullptr) return -1;
  if (stream->channel != nullptr) (void)out_CloseChannel(stream);
  return TakeChannel(stream, util_OpenRawChannel(printer, nullptr, documentName), OUT_CHANNEL_OWN);
}

int out_HasChannel(const OutputStream* stream) { return stream != nullptr && stream->channel != nullptr ? 1 : 0; }

int out_CloseChannel(OutputStream* stream) {
  if (stream == nullptr || stream->channel == nullptr) return -1;
  if (stream->channelKind == OUT_CHANNEL_OWN) return out_CloseOwnChannel(stream);
  int result = EndFileModes(stream);
  result |= out_Flush(stream);
  (void)util_ReleaseEngineChannel(stream->channel);
  ForgetChannel(stream);
  return result;
}

int out_CloseOwnChannel(OutputStream* stream) {
  if (stream == nullptr || stream->channel == nullptr) return -1;
  if (stream->channelKind == OUT_CHANNEL_ENGINE) return -1;  // the engine's handle is never ended or closed here
  int result = EndFileModes(stream);
  result |= out_Flush(stream);
  // ClosePrinter has had the handle whatever the three steps answered; keeping it would let a later close
  // reach a handle that is gone.
  if (!util_CloseRawChannel(stream->channel)) result = -1;
  ForgetChannel(stream);
  return result;
}

int out_Write(OutputStream* stream, DWORD length, const BYTE* bytes) {
  if (stream == nullptr || !IsOpenMode(stream->mode)) return -1;
  if (length == 0) return 0;
  if (bytes == nullptr || length > INT_MAX) return -1;
  if (static_cast<ULONGLONG>(stream->buffered) + length <= OUT_BUFFER_BYTES) {
    std::memcpy(stream->buffer + stream->buffered, bytes, length);
    stream->buffered += length;
    return static_cast<int>(length);
  }
  if (length <= OUT_BUFFER_BYTES && Gathers(stream->mode)) {
    // The buffer and a short write that no longer fits go out in one delivery: the same bytes in the same
    // order and within this call, one write to the spooler or the page store instead of two.
    BYTE joined[2 * OUT_BUFFER_BYTES];
    const DWORD held = stream->buffered > OUT_BUFFER_BYTES ? OUT_BUFFER_BYTES : stream->buffered;
    std::memcpy(joined, stream->buffer, held);
    std::memcpy(joined + held, bytes, length);
    stream->buffered = 0;
    return Deliver(stream, joined, held + length, true) == 0 ? static_cast<int>(length) : -1;
  }
  int result = out_Flush(stream);
  result |= Deliver(stream, bytes, length, true);
  return result == 0 ? static_cast<int>(length) : -1;
}

int out_WriteSink(void* stream, DWORD length, const BYTE* bytes) {
  return out_Write(static_cast<OutputStream*>(stream), length, bytes);
}

int out_Flush(OutputStream* stream) {
  if (stream == nullptr || !IsOpenMode(stream->mode)) return -1;
  if (stream->buffered == 0) return 0;
  const DWORD length = stream->buffered > OUT_BUFFER_BYTES ? OUT_BUFFER_BYTES : stream->buffered;
  const int result = Deliver(stream, stream->buffer, length, false);
  stream->buffered = 0;
  return result;
}

int out_SetMode(OutputStream* stream, SHORT mode) {
  if (stream == nullptr || !IsKnownMode(stream->mode) || !IsKnownMode(mode)) return -1;
  // A closed stream holds nothing to flush (nothing can be written into it).
  const int result = stream->mode == OUT_MODE_CLOSED ? 0 : out_Flush(stream);
  stream->mode = mode;
  return result;
}

// ---- Files ---------------------------------------------------------------------------------------------------

int out_AttachFile(OutputStream* stream, LPCWSTR name, DWORD* size, DWORD flags) {
  if (stream == nullptr) return -1;
  const HANDLE file = util_OpenFile(name, flags);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const LONGLONG end = util_SeekFileEnd(file);
  if (end < 0 || end > static_cast<LONGLONG>(UINT32_MAX)) {
    (void)util_CloseFile(file);
    return -1;
  }
  if (size != nullptr) *size = static_cast<DWORD>(end);
  // The mode change flushes into the file attached so far, so the new handle is taken only after it.
  const int result = out_SetMode(stream, OUT_MODE_FILE);
  stream->outputFile = file;
  return result;
}

int out_DetachFile(OutputStream* stream, DWORD* size) {
  if (stream == nullptr) return -1;
  int result = out_Flush(stream);
  const LONGLONG end = util_SeekFileEnd(stream->outputFile);
  if (end < 0 || end > static_cast<LONGLONG>(UINT32_MAX)) {
    result = -1;
  } else if (size != nullptr) {
    *size = static_cast<DWORD>(end);
  }
  result |= out_SetMode(stream, OUT_MODE_CHANNEL);
  const int closed = util_CloseFile(stream->outputFile);
  stream->outputFile = INVALID_HANDLE_VALUE;
  return closed == 0 ? -1 : result;
}

int out_OpenFileOutput(OutputStream* stream, LPCWSTR name, DWORD* size, DWORD flags, SHORT mode) {
  if (stream == nullptr) return -1;
  const int attached = out_AttachFile(stream, name, size, flags);
  if (stream->outputFile == INVALID_HANDLE_VALUE) return -1;  // no file: the mode stays as it was
  return attached | out_SetMode(stream, mode);
}

int out_CloseFileOutput(OutputStream* stream, void* unused, SHORT mode) {
  (void)unused;
  return out_DetachFile(stream, nullptr) | out_SetMode(stream, mode);
}

int out_BeginSavedCopy(OutputStream* stream, LPCWSTR path) {
  if (stream == nullptr || stream->mode != OUT_MODE_CHANNEL) return -1;
  const int attached = out_AttachFile(stream, path, nullptr, UTIL_FILE_CREATE_ALWAYS);
  if (stream->outputFile == INVALID_HANDLE_VALUE) return -1;
  return attached | out_SetMode(stream, OUT_MODE_CHANNEL_AND_FILE);
}

int out_EndSavedCopy(OutputStream* stream) {
  return out_Flush(stream) | out_SetMode(stream, OUT_MODE_CHANNEL) | out_DetachFile(stream, nullptr);
}

int out_BeginDiversion(OutputStream* stream, LPCWSTR fileName) {
  if (stream == nullptr || stream->mode < OUT_MODE_CHANNEL || stream->mode > OUT_MODE_CHANNEL_AND_FILE) return -1;
  const OutDiversionState saved{stream->mode, stream->outputFile};
  const int result = out_OpenFileOutput(stream, fileName, nullptr, UTIL_FILE_CREATE_ALWAYS, OUT_MODE_DIVERTED);
  if (stream->mode != OUT_MODE_DIVERTED) return -1;  // the file could not be made: nothing was replaced
  stream->diversion = saved;
  return result;
}

int out_EndDiversion(OutputStream* stream) {
  if (stream == nullptr || stream->mode != OUT_MODE_DIVERTED) return -1;
  const int result = out_CloseFileOutput(stream, nullptr, stream->diversion.savedMode);
  stream->outputFile = stream->diversion.savedOutputFile;
  stream->diversion.savedMode = OUT_MODE_CLOSED;
  stream->diversion.savedOutputFile = INVALID_HANDLE_VALUE;
  return result;
}

// ---- Page-store part -----------------------------------------------------------------------------------------

int out_AppendToPageStore(OutputStream* stream, const BYTE* bytes, DWORD length) {
  if (stream == nullptr || out_CheckWorkFile(&stream->pageStore) != 1) return -1;
  if (length == 0) return 0;
  if (bytes == nullptr || length > INT_MAX || out_SeekWorkFileEnd(&stream->pageStore) < 0) return -1;
  return out_WriteWorkFile(&stream->pageStore, bytes, length) == static_cast<int>(length) ? 0 : -1;
}
