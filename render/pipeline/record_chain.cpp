// The chain of typed records inside a work file: appended with back-patched links, read back with a cursor
// that also hands out the raw bytes written between records.
#include <cstring>

#include "render/pipeline/work_file.h"

namespace {

// A cursor starts idle and is taken either through a write pass (begin, append, end) or a read
// pass (begin, read bytes, next record, read data, end). Apart from out_CursorInit, a call made in
// the wrong state returns -1, so one cursor cannot read and write at the same time.
constexpr SHORT kIdle = 0;
constexpr SHORT kReading = 1;
constexpr SHORT kWriting = 2;
constexpr DWORD kHeaderBytes = sizeof(ChainRecordHeader);
constexpr DWORD kLinkOffset = offsetof(ChainRecordHeader, link);

// Moves to offset and writes exactly length bytes.
bool WriteAt(WorkFile* file, DWORD offset, const void* bytes, DWORD length) {
  // The seek must land on the offset and the write must take the full length; a short write counts
  // as a failure.
  return out_SeekWorkFile(file, offset) == offset &&
         out_WriteWorkFile(file, bytes, length) == static_cast<int>(length);
}

bool ReadAt(WorkFile* file, DWORD offset, void* buffer, DWORD length) {
  return out_SeekWorkFile(file, offset) == offset && out_ReadWorkFile(file, buffer, length) == static_cast<int>(length);
}

}  // namespace

void out_CursorInit(RecordCursor* cursor) {
  if (cursor == nullptr) return;
  cursor->state = kIdle;
  cursor->first = OUT_NO_RECORD;
  cursor->lastOrNext = OUT_NO_RECORD;
  cursor->end = 0;
  cursor->readPosition = 0;
}

// Writes nothing yet. The first record's offset stays OUT_NO_RECORD until the first append.
int out_CursorBeginWrite(RecordCursor* cursor, WorkFile* file) {
  if (cursor == nullptr || cursor->state != kIdle) return -1;
  const LONGLONG end = out_SeekWorkFileEnd(file);
  if (end < 0) return -1;
  cursor->state = kWriting;
  cursor->first = OUT_NO_RECORD;
  cursor->lastOrNext = OUT_NO_RECORD;
  cursor->end = static_cast<DWORD>(end);
  return 0;
}

int out_CursorAppend(RecordCursor* cursor, WorkFile* file, WORD kind, WORD length, const void* payload) {
  if (cursor == nullptr || cursor->state != kWriting || (length != 0 && payload == nullptr)) return -1;
  const LONGLONG size = out_GetWorkFileSize(file);
  // The record and its link must stay within the 32-bit offsets (and the i32 link) of the format.
  if (size < 0 || size + kHeaderBytes + length > static_cast<LONGLONG>(INT32_MAX)) return -1;
  const DWORD r = static_cast<DWORD>(size);  // after every raw byte written since the previous record
  if (cursor->first == OUT_NO_RECORD) {
    cursor->first = r;
  } else {
    // The link is the distance between the starts of two records, so it also spans raw bytes
    // written between them: records at 100 and 140 give the first one a link of 40.
    const LONG link = static_cast<LONG>(r - cursor->lastOrNext);
    if (!WriteAt(file, cursor->lastOrNext + kLinkOffset, &link, sizeof link)) return -1;
  }
  cursor->lastOrNext = r;
  const ChainRecordHeader header{kind, length, 0};
  // The link patch may have moved the file position, so the header seeks to r again; the payload
  // then follows directly without a seek. Link 0 marks the record as the last until another is
  // appended.
  if (!WriteAt(file, r, &header, kHeaderBytes)) return -1;
  if (length != 0 && out_WriteWorkFile(file, payload, length) != length) return -1;
  cursor->end = r + kHeaderBytes + length;
  return out_GetWorkFileSize(file) == cursor->end ? 0 : -1;
}

LONGLONG out_CursorEndWrite(RecordCursor* cursor, WorkFile* file) {
  if (cursor == nullptr || cursor->state != kWriting) return -1;
  cursor->state = kIdle;
  const LONGLONG size = out_GetWorkFileSize(file);
  // The end takes in raw bytes written after the last record.
  cursor->end = size < 0 ? cursor->end : static_cast<DWORD>(size);
  return cursor->first == OUT_NO_RECORD ? -1 : static_cast<LONGLONG>(cursor->first);
}

int out_CursorBeginRead(RecordCursor* cursor, const RecordRange* range) {
  if (cursor == nullptr || range == nullptr || cursor->state != kIdle) return -1;
  cursor->state = kReading;
  cursor->readPosition = range->start;
  cursor->end = range->end;
  cursor->first = range->firstRecord;
  // With no record in the range the next stop is its end, so the whole span reads as raw bytes.
  cursor->lastOrNext = range->firstRecord == OUT_NO_RECORD ? range->end : range->firstRecord;
  return 0;
}

// Returns up to max bytes lying before the next record, and 0 once the position has reached it.
// After out_CursorNextRecord this includes payload not yet taken by out_CursorReadData.
int out_CursorReadBytes(RecordCursor* cursor, WorkFile* file, DWORD max, void* buffer) {
  if (cursor == nullptr || cursor->state != kReading) return -1;
  if (cursor->readPosition > cursor->lastOrNext || cursor->readPosition > cursor->end) return -1;
  DWORD n = cursor->lastOrNext - cursor->readPosition;
  if (n > max) n = max;
  if (n == 0) return 0;
  if (buffer == nullptr || n > static_cast<DWORD>(INT32_MAX) || !ReadAt(file, cursor->readPosition, buffer, n)) return -1;
  cursor->readPosition += n;
  return static_cast<int>(n);
}

int out_CursorNextRecord(RecordCursor* cursor, WorkFile* file, ChainRecordHeader* header) {
  if (cursor == nullptr || header == nullptr || cursor->state != kReading) return -1;
  // The position must stand exactly on the next record, so everything before it has to be read
  // first.
  if (cursor->readPosition != cursor->lastOrNext || cursor->readPosition > cursor->end) return -1;
  if (cursor->readPosition == cursor->end) return OUT_CHAIN_END;
  const DWORD at = cursor->readPosition;
  ChainRecordHeader h;
  if (static_cast<ULONGLONG>(at) + kHeaderBytes > cursor->end || !ReadAt(file, at, &h, kHeaderBytes)) return -1;
  // A link from the file is outside data: it must lead forward past this record and stay within the span.
  const ULONGLONG payloadEnd = static_cast<ULONGLONG>(at) + kHeaderBytes + h.length;
  if (payloadEnd > cursor->end) return -1;
  if (h.link != 0 && (h.link < 0 || static_cast<ULONGLONG>(at) + static_cast<ULONGLONG>(h.link) < payloadEnd ||
                      static_cast<ULONGLONG>(at) + static_cast<ULONGLONG>(h.link) > cursor->end)) {
    return -1;
  }
  // The header and the cursor change only after all checks have passed; a failed call leaves both
  // as they were.
  std::memcpy(header, &h, sizeof h);
  cursor->readPosition = at + kHeaderBytes;
  cursor->lastOrNext = h.link != 0 ? at + static_cast<DWORD>(h.link) : cursor->end;
  return 0;
}

int out_CursorReadData(RecordCursor* cursor, WorkFile* file, DWORD length, void* buffer) {
  if (cursor == nullptr || cursor->state != kReading) return -1;
  // The limit is the next record, or the end of the span after the last one, not the payload
  // length in the header. The read is all or nothing.
  if (static_cast<ULONGLONG>(cursor->readPosition) + length > cursor->lastOrNext) return -1;
  if (length == 0) return 0;
  if (buffer == nullptr || length > static_cast<DWORD>(INT32_MAX) || !ReadAt(file, cursor->readPosition, buffer, length)) {
    return -1;
  }
  cursor->readPosition += length;
  return 0;
}

int out_CursorEndRead(RecordCursor* cursor) {
  if (cursor == nullptr || cursor->state != kReading) return -1;
  cursor->state = kIdle;
  return 0;
}
