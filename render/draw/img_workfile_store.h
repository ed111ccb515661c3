// The image coders' temporary store on a work file: the document's image temp stream.
#pragma once

#include "render/draw/img_sink.h"
#include "render/pipeline/work_file.h"
#include "win/types.h"

// Creates the work file unless it is open and usable already; the next image writes it from offset 0 again.
// 0, or -1 when it cannot be created.
LONG img_WorkFilePrepare(void* workFile);
// Writes `length` bytes at `offset` (at most the written size, so the coded stream has no gaps). The bytes
// written, or -1 when the file refuses the seek or the write (after the retry box).
LONG img_WorkFileWrite(void* workFile, DWORD offset, const BYTE* bytes, DWORD length);
// Reads `length` bytes at `offset`, within what was written. The bytes read, or -1.
LONG img_WorkFileRead(void* workFile, DWORD offset, BYTE* bytes, DWORD length);

// The store on `file` (which must outlive it and be initialised with out_InitWorkFile).
ImageTempStore img_WorkFileStore(WorkFile* file);
