// The image coders' temporary store on a work file.
#include "render/draw/img_workfile_store.h"

namespace {

// Adapts a work file to the image store callbacks. Each write or read seeks to its own offset
// first, so neither depends on where the last transfer ended. Transfers are capped at the largest
// count a LONG can return.
constexpr DWORD kLargestTransfer = 0x7FFFFFFFu;

WorkFile* Seek(void* context, DWORD offset)
{
  auto* file = static_cast<WorkFile*>(context);
  // Landing anywhere but the requested offset counts as failure; widening to LONGLONG keeps
  // offsets from 0x80000000 up positive in the comparison.
  if (file == nullptr || out_SeekWorkFile(file, offset) != static_cast<LONGLONG>(offset)) return nullptr;
  return file;
}

}  // namespace

LONG img_WorkFilePrepare(void* workFile)
{
  auto* file = static_cast<WorkFile*>(workFile);
  if (file == nullptr) return -1;
  if (out_CheckWorkFile(file) == 1) return 0;
  return out_CreateWorkFile(file) == 0 ? 0 : -1;
}

LONG img_WorkFileWrite(void* workFile, DWORD offset, const BYTE* bytes, DWORD length)
{
  if ((bytes == nullptr && length != 0) || length > kLargestTransfer) return -1;
  WorkFile* file = Seek(workFile, offset);
  if (file == nullptr) return -1;
  return out_WriteWorkFile(file, bytes, length);
}

LONG img_WorkFileRead(void* workFile, DWORD offset, BYTE* bytes, DWORD length)
{
  if ((bytes == nullptr && length != 0) || length > kLargestTransfer) return -1;
  WorkFile* file = Seek(workFile, offset);
  if (file == nullptr) return -1;
  return out_ReadWorkFile(file, bytes, length);
}

ImageTempStore img_WorkFileStore(WorkFile* file)
{
  // The null is jpegMemory: this store brings no coefficient memory.
  return ImageTempStore{file, img_WorkFilePrepare, img_WorkFileWrite, img_WorkFileRead, nullptr};
}
