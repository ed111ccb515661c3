// The page store of the output stream: page groups recorded into the stream's work file while the stream is in
// mode 2, with their group records and ranges, and the readers that replay a group.
#pragma once

#include "render/pipeline/out_stream.h"
#include "win/types.h"

// Span of one group in the work file: where it began and ended, and its first record (OUT_NO_RECORD for none).
using GroupRange = RecordRange;

// Every function answers 0 on success and -1 on failure unless said otherwise.

// Sets the first group number, no groups, both arrays with the capacity (records of elementSize bytes), the
// cursor reset and a work file: the one an earlier store of the job left empty, else a new one; on failure the
// arrays are freed again.
int out_OpenPageStore(OutputStream* stream, DWORD firstNumber, DWORD elementSize, DWORD capacity);
// First number and count 0, arrays freed; the work file is emptied and kept for the job's next store (deleted
// when it cannot be emptied).
int out_ClosePageStore(OutputStream* stream);
// Deletes the work file a closed store kept; 0 when there is none. -1 while a store is open or when the
// delete fails.
int out_DeletePageStoreFile(OutputStream* stream);
// 1 while a store is open and its work file is open and usable, else 0.
int out_IsPageStoreUsable(const OutputStream* stream);
// Opens group `number`, which must be the next one (first + count): flushes, grows the arrays when full, clears
// the group record, starts the range at the work file's size and the stream in mode 2.
int out_BeginGroup(OutputStream* stream, DWORD number);
// Flushes into the group, ends its range (first record from the cursor) and goes back to mode 1; count + 1.
// -1 outside mode 2.
int out_EndGroup(OutputStream* stream);
// Flushes, then appends a record of the kind with its payload to the open group.
int out_WritePageRecord(OutputStream* stream, WORD kind, WORD length, const void* payload);
// Copy a group record in or out: -1 when the number lies outside first .. first + capacity - 1 or the size is
// not the store's.
int out_PutGroupRecord(OutputStream* stream, DWORD number, DWORD elementSize, const void* data);
int out_GetGroupRecord(const OutputStream* stream, DWORD number, DWORD elementSize, void* data);
// Starts reading recorded group `number` (first .. first + count - 1).
int out_OpenGroupForReplay(OutputStream* stream, DWORD number);
// Raw bytes up to the next record: the count read (0 on a record), or -1.
int out_ReadReplayBytes(OutputStream* stream, DWORD max, void* buffer);
// The next record's header: 0, OUT_CHAIN_END (3) at the end of the group (reading ends then), or -1.
int out_ReadRecordHeader(OutputStream* stream, ChainRecordHeader* header);
// The current record's payload.
int out_ReadRecordData(OutputStream* stream, DWORD length, void* buffer);
// Ends reading early (a replay that failed on the way); 0 also when nothing was being read.
int out_EndReplay(OutputStream* stream);
