// Test helpers for the model database reader: pairs built in memory by the builder's writer, and record guards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "settings/model_db.h"
#include "tools/mdbbuild/mdb_writer.h"

namespace mdbtest {

// A JSON source around the given records (a JSON array body) with the format version and extra members.
inline std::string Source(const std::string& records, std::uint32_t format = 8656, const std::string& extra = "")
{
  // Members given first win over the defaults that follow them.
  return "{" + (extra.empty() ? std::string() : extra + ", ") +
         "\"file\": \"T.DDD\", \"model\": \"Test model\", \"version\": \"MDB:1.0.0\", \"format\": " +
         std::to_string(format) + ", \"records\": [" + records + "]}";
}

// A pair opened from images built by the writer; closed on destruction.
struct Pair {
  mdbw::Pair files;
  ModelDatabase model;
  ModelDatabase linked;
  int status = -1;

  explicit Pair(const std::string& json) : Pair(mdbw::BuildFromText(json)) {}
  explicit Pair(mdbw::Pair built) : files(std::move(built))
  {
    status = mdb_OpenPairFromImages(files.model.data(), static_cast<DWORD>(files.model.size()),
                                    files.linked.empty() ? nullptr : files.linked.data(),
                                    static_cast<DWORD>(files.linked.size()), &model, &linked);
  }
  ~Pair() { (void)mdb_ClosePair(&model, &linked); }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
};

// Frees a record at scope end.
struct Rec {
  ModelRecord* p = nullptr;
  ~Rec() { mdb_FreeRecord(&p, MDB_TYPE_OWN); }
  template <typename T>
  const T* As() const
  {
    return static_cast<const T*>(p);
  }
};

struct Text {
  WCHAR* p = nullptr;
  ~Text() { mdb_FreeBlock(p); }
  std::u16string Str() const { return p != nullptr ? std::u16string(p) : std::u16string(); }
};

}  // namespace mdbtest
