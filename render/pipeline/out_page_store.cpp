// The page store of the output stream: group begin and end, records, group records and the replay readers.
#include "render/pipeline/out_page_store.h"

namespace {

// Keeps numbered groups of page output in one work file so that they can be replayed later. Two
// arrays run in parallel, indexed by the group number minus firstGroup: the caller's fixed-size
// record and the group's range in the file. After the store is opened, each group is written
// between begin and end, which switch stream->mode and use the cursor; replay then reads ended
// groups through that same cursor. Closing drops the arrays but tries to keep the emptied file.
constexpr DWORD kGroupRangeBytes = sizeof(GroupRange);
static_assert(kGroupRangeBytes == 12);

void FreeArrays(OutputStream* stream)
{
  out_FreeArray(&stream->groupRecords);
  out_FreeArray(&stream->groupRanges);
}

// The groupRecords array doubles as the open marker: a store counts as open exactly while its
// elements exist.
bool HasStore(const OutputStream* stream) { return stream != nullptr && stream->groupRecords.elements != nullptr; }

bool HasFile(const OutputStream* stream)
{
  return stream->pageStore.handle != INVALID_HANDLE_VALUE || stream->pageStore.name[0] != 0;
}

// The empty file a closed store of the job kept, or a new one.
bool TakeWorkFile(OutputStream* stream)
{
  WorkFile& file = stream->pageStore;
  // A kept file is reused only if it passes the check, is empty and rewinds to 0, since group
  // ranges are taken from the file size.
  if (out_CheckWorkFile(&file) == 1 && file.size == 0 && out_SeekWorkFile(&file, 0) == 0) return true;
  return out_CreateWorkFile(&file) == 0;
}

// Whether `number` names a slot of the arrays (recorded or not).
bool InCapacity(const OutputStream* stream, DWORD number)
{
  if (!HasStore(stream) || number < stream->firstGroup) return false;
  // The test above keeps this unsigned difference from wrapping. With firstGroup 5 and capacity 4,
  // numbers 5 to 8 pass.
  return number - stream->firstGroup < out_ArrayCapacity(&stream->groupRecords);
}

}  // namespace

int out_OpenPageStore(OutputStream* stream, DWORD firstNumber, DWORD elementSize, DWORD capacity)
{
  if (stream == nullptr || elementSize == 0 || capacity == 0) return -1;
  FreeArrays(stream);
  stream->firstGroup = firstNumber;
  stream->groupCount = 0;
  out_CursorInit(&stream->cursor);
  if (out_CreateArray(&stream->groupRecords, elementSize, capacity) != 0 ||
      out_CreateArray(&stream->groupRanges, kGroupRangeBytes, capacity) != 0 ||
      !TakeWorkFile(stream)) {
    // Freeing both arrays makes HasStore false again, so a half-opened store refuses groups.
    FreeArrays(stream);
    return -1;
  }
  return 0;
}

int out_ClosePageStore(OutputStream* stream)
{
  if (stream == nullptr) return -1;
  stream->firstGroup = 0;
  stream->groupCount = 0;
  FreeArrays(stream);
  out_CursorInit(&stream->cursor);
  if (!HasFile(stream)) return 0;
  // Kept empty for the job's next store: a page stored for its colour would otherwise make, register, delete
  // and unregister a file every page.
  if (out_EmptyWorkFile(&stream->pageStore) == 0) return 0;
  return out_DeleteWorkFile(&stream->pageStore);
}

int out_DeletePageStoreFile(OutputStream* stream)
{
  // Refused while a store is open, because its ranges still point into the file; close the store
  // first.
  if (stream == nullptr || HasStore(stream)) return -1;
  return HasFile(stream) ? out_DeleteWorkFile(&stream->pageStore) : 0;
}

int out_IsPageStoreUsable(const OutputStream* stream)
{
  return HasStore(stream) && out_CheckWorkFile(&stream->pageStore) == 1 ? 1 : 0;
}

int out_BeginGroup(OutputStream* stream, DWORD number)
{
  if (!HasStore(stream) || stream->mode == OUT_MODE_PAGE_STORE) return -1;
  // Groups must come in unbroken order. The second test catches a sum that wrapped: firstGroup
  // 0xFFFFFFFF with one group gives 0, which is below firstGroup.
  if (number != stream->firstGroup + stream->groupCount || number < stream->firstGroup) return -1;
  if (out_IsPageStoreUsable(stream) == 0) return -1;
  // Pending output is flushed before the mode changes and before the start offset is taken, so it
  // stays out of this group.
  if (out_Flush(stream) != 0) return -1;
  const DWORD index = stream->groupCount;
  if (index >= out_ArrayCapacity(&stream->groupRecords)) {
    if (out_GrowArray(&stream->groupRecords) != 0) return -1;
    if (out_GrowArray(&stream->groupRanges) != 0) return -1;
  }
  // This also wipes a record put for this number before its group began, so put group records
  // after out_BeginGroup.
  if (out_ClearArrayElement(&stream->groupRecords, index) != 0) return -1;
  const LONGLONG size = out_GetWorkFileSize(&stream->pageStore);
  if (size < 0) return -1;
  // The range starts out empty, with no first record; out_EndGroup fills in the rest.
  const GroupRange range{static_cast<DWORD>(size), static_cast<DWORD>(size), OUT_NO_RECORD};
  if (out_PutArrayElement(&stream->groupRanges, index, &range) != 0) return -1;
  if (out_CursorBeginWrite(&stream->cursor, &stream->pageStore) != 0) return -1;
  // Set last, so a failure above leaves the mode and groupCount as they were.
  stream->mode = OUT_MODE_PAGE_STORE;
  return 0;
}

int out_EndGroup(OutputStream* stream)
{
  if (!HasStore(stream) || stream->mode != OUT_MODE_PAGE_STORE) return -1;
  // The flush comes before the size is read, so that buffered bytes fall inside the range. From
  // here on a failure only sets the result, and the group is still closed.
  int result = out_Flush(stream);
  const DWORD index = stream->groupCount;
  GroupRange range{};
  if (out_GetArrayElement(&stream->groupRanges, index, &range) != 0) result = -1;
  const LONGLONG first = out_CursorEndWrite(&stream->cursor, &stream->pageStore);
  range.firstRecord = first < 0 ? OUT_NO_RECORD : static_cast<DWORD>(first);
  const LONGLONG size = out_GetWorkFileSize(&stream->pageStore);
  if (size < 0) result = -1;
  // With start 100 and a file size of 260 the range is 100 to 260; if the size can't be read, it
  // stays empty.
  range.end = size < 0 ? range.start : static_cast<DWORD>(size);
  if (out_PutArrayElement(&stream->groupRanges, index, &range) != 0) result = -1;
  stream->mode = OUT_MODE_CHANNEL;
  // The number is used up even when -1 is returned, so the next group must take the following one.
  stream->groupCount += 1;
  return result;
}

int out_WritePageRecord(OutputStream* stream, WORD kind, WORD length, const void* payload)
{
  if (!HasStore(stream) || stream->mode != OUT_MODE_PAGE_STORE) return -1;
  // Flushed first so that earlier buffered bytes keep their place ahead of this record.
  if (out_Flush(stream) != 0) return -1;
  return out_CursorAppend(&stream->cursor, &stream->pageStore, kind, length, payload);
}

int out_PutGroupRecord(OutputStream* stream, DWORD number, DWORD elementSize, const void* data)
{
  if (!InCapacity(stream, number) || elementSize != out_ArrayElementSize(&stream->groupRecords)) return -1;
  return out_PutArrayElement(&stream->groupRecords, number - stream->firstGroup, data);
}

int out_GetGroupRecord(const OutputStream* stream, DWORD number, DWORD elementSize, void* data)
{
  if (!InCapacity(stream, number) || elementSize != out_ArrayElementSize(&stream->groupRecords)) return -1;
  return out_GetArrayElement(&stream->groupRecords, number - stream->firstGroup, data);
}

int out_OpenGroupForReplay(OutputStream* stream, DWORD number)
{
  // Stricter than InCapacity: groupCount rises only in out_EndGroup, so a group still being
  // written can't be replayed.
  if (!HasStore(stream) || number < stream->firstGroup || number - stream->firstGroup >= stream->groupCount) {
    return -1;
  }
  GroupRange range{};
  if (out_GetArrayElement(&stream->groupRanges, number - stream->firstGroup, &range) != 0) return -1;
  return out_CursorBeginRead(&stream->cursor, &range);
}

int out_ReadReplayBytes(OutputStream* stream, DWORD max, void* buffer)
{
  if (stream == nullptr) return -1;
  return out_CursorReadBytes(&stream->cursor, &stream->pageStore, max, buffer);
}

int out_ReadRecordHeader(OutputStream* stream, ChainRecordHeader* header)
{
  if (stream == nullptr) return -1;
  const int status = out_CursorNextRecord(&stream->cursor, &stream->pageStore, header);
  // Reaching the chain end closes the read here; a reader who stops earlier has to call
  // out_EndReplay.
  if (status == OUT_CHAIN_END) (void)out_CursorEndRead(&stream->cursor);
  return status;
}

int out_ReadRecordData(OutputStream* stream, DWORD length, void* buffer)
{
  if (stream == nullptr) return -1;
  return out_CursorReadData(&stream->cursor, &stream->pageStore, length, buffer);
}

int out_EndReplay(OutputStream* stream)
{
  if (stream == nullptr) return -1;
  // In any other cursor state there is nothing to end and the call succeeds.
  if (stream->cursor.state == 1) return out_CursorEndRead(&stream->cursor);
  return 0;
}
