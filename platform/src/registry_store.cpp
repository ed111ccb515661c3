// Hive files: the checked reader and the writer of the tree, the process and file locks, and the text helpers
// shared by the registry and the spooler.
#include "registry_store.h"
#include "files_fault.h"
#include "layer_root.h"
#include "utf8.h"
#include "win/files.h"
#include "win/layer.h"
#include "win/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

// The process's ANSI code page comes from the text family when it is linked in; 1252 otherwise.
extern "C" int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                                   int wideCapacity) __attribute__((weak));
extern "C" int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                   int multiByteCapacity, LPCSTR defaultChar, LPBOOL usedDefaultChar)
    __attribute__((weak));

namespace regstore {

namespace {

constexpr UINT kAnsiCodePage = 0;  // CP_ACP

constexpr char kMagic[8] = {'M', 'R', 'L', 'H', 'I', 'V', 'E', '1'};
constexpr DWORD kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 8 + 8;  // magic, version, reserved, change counter, next serial
constexpr std::size_t kChecksumBytes = 4;
constexpr std::uint64_t kFileTimeEpochOffset = 11644473600ull;  // seconds from 1601 to 1970
constexpr std::uint64_t kTicksPerSecond = 10000000ull;

// FNV-1a over the file's bytes before the checksum: a torn or edited file is refused instead of half-read.
DWORD Checksum(const BYTE* data, std::size_t size)
{
  DWORD h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 16777619u;
  }
  return h;
}

// Names compare ignoring case: ASCII, Latin-1 and the basic Greek and Cyrillic letters.
char16_t FoldChar(char16_t c)
{
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x80) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);                // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

// Bounded reader of a hive file's bytes.
class Cursor {
 public:
  Cursor(const BYTE* data, std::size_t size) : data_(data), size_(size) {}
  [[nodiscard]] bool U32(DWORD& out)
  {
    if (size_ - pos_ < 4) return false;
    out = static_cast<DWORD>(data_[pos_]) | static_cast<DWORD>(data_[pos_ + 1]) << 8 |
          static_cast<DWORD>(data_[pos_ + 2]) << 16 | static_cast<DWORD>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  [[nodiscard]] bool U64(std::uint64_t& out)
  {
    DWORD lo = 0;
    DWORD hi = 0;
    if (!U32(lo) || !U32(hi)) return false;
    out = static_cast<std::uint64_t>(hi) << 32 | lo;
    return true;
  }
  [[nodiscard]] bool Bytes(std::size_t count, const BYTE*& out)
  {
    if (size_ - pos_ < count) return false;
    out = data_ + pos_;
    pos_ += count;
    return true;
  }
  [[nodiscard]] bool Name(std::size_t maxChars, std::u16string& out)
  {
    DWORD chars = 0;
    const BYTE* p = nullptr;
    if (!U32(chars) || chars > maxChars || !Bytes(static_cast<std::size_t>(chars) * 2, p)) return false;
    out.resize(chars);
    for (DWORD i = 0; i < chars; ++i) out[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
    return true;
  }
  [[nodiscard]] std::size_t Remaining() const { return size_ - pos_; }

 private:
  const BYTE* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class Writer {
 public:
  void U32(DWORD v)
  {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
  void U64(std::uint64_t v)
  {
    U32(static_cast<DWORD>(v));
    U32(static_cast<DWORD>(v >> 32));
  }
  void Name(const std::u16string& s)
  {
    U32(static_cast<DWORD>(s.size()));
    for (char16_t c : s) {
      bytes.push_back(static_cast<BYTE>(c));
      bytes.push_back(static_cast<BYTE>(c >> 8));
    }
  }
  std::vector<BYTE> bytes;
};

// The smallest encoded key (serial, time, name length, value count, subkey count) bounds the counts a file
// may claim, so that a hostile count cannot make us reserve memory the file could never fill.
constexpr std::size_t kMinKeyBytes = 8 + 8 + 4 + 4 + 4;
constexpr std::size_t kMinValueBytes = 4 + 4 + 4;

// What the reader has met of the tree so far: the largest serial, and every serial (a handle finds its key by
// it, so two keys under one serial would be one key to it).
struct TreeSeen {
  std::uint64_t maxSerial = 0;
  std::unordered_set<std::uint64_t> serials;
};

// A key's name under its parent: the writer makes only names that a path can reach (not empty, no separator, no
// terminator inside), and never two that compare equal. Anything else is damage: a name the path walk cannot
// tell from its sibling (or from the key itself, for an empty one) would be opened as another key.
bool SubkeyName(const std::u16string& name, std::set<std::u16string>& siblings)
{
  if (name.empty() || name.find_first_of(std::u16string_view(u"\\\0", 2)) != std::u16string::npos) return false;
  std::u16string folded(name.size(), u'\0');
  std::transform(name.begin(), name.end(), folded.begin(), FoldChar);
  return siblings.insert(std::move(folded)).second;
}

bool ReadKey(Cursor& c, Key& key, std::size_t depth, TreeSeen& seen)
{
  if (depth > kMaxDepth) return false;
  DWORD valueCount = 0;
  if (!c.U64(key.serial) || !c.U64(key.lastWrite) || !c.Name(kMaxKeyNameChars, key.name) || !c.U32(valueCount)) {
    return false;
  }
  if (!seen.serials.insert(key.serial).second) return false;
  if (key.serial > seen.maxSerial) seen.maxSerial = key.serial;
  if (valueCount > c.Remaining() / kMinValueBytes) return false;
  key.values.resize(valueCount);
  for (Value& v : key.values) {
    DWORD bytes = 0;
    const BYTE* p = nullptr;
    if (!c.Name(kMaxNameChars, v.name) || !c.U32(v.type) || !c.U32(bytes) || bytes > kMaxValueBytes ||
        !c.Bytes(bytes, p)) {
      return false;
    }
    v.data.assign(p, p + bytes);
  }
  DWORD subkeyCount = 0;
  if (!c.U32(subkeyCount) || subkeyCount > c.Remaining() / kMinKeyBytes) return false;
  key.subkeys.reserve(subkeyCount);
  std::set<std::u16string> names;
  for (DWORD i = 0; i < subkeyCount; ++i) {
    auto sub = std::make_unique<Key>();
    if (!ReadKey(c, *sub, depth + 1, seen) || !SubkeyName(sub->name, names)) return false;
    key.subkeys.push_back(std::move(sub));
  }
  return true;
}

void WriteKey(Writer& w, const Key& key)
{
  w.U64(key.serial);
  w.U64(key.lastWrite);
  w.Name(key.name);
  w.U32(static_cast<DWORD>(key.values.size()));
  for (const Value& v : key.values) {
    w.Name(v.name);
    w.U32(v.type);
    w.U32(static_cast<DWORD>(v.data.size()));
    w.bytes.insert(w.bytes.end(), v.data.begin(), v.data.end());
  }
  w.U32(static_cast<DWORD>(key.subkeys.size()));
  for (const auto& sub : key.subkeys) WriteKey(w, *sub);
}

// Whole-file read with a size cap; false on any error.
bool ReadWholeFile(int fd, std::vector<BYTE>& out)
{
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxHiveBytes) return false;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the bytes (as many as the write-fault seam lets through); false on an error or a short write.
bool WriteAll(int fd, const std::vector<BYTE>& bytes, const std::string& file)
{
  const fault::Hit hit = fault::TakeFileStep(fault::Step::kData, file);
  if (hit.kind == PLAT_WRITE_FAULT_FAIL) return false;
  const std::size_t limit = fault::DataLimit(hit, bytes.size());
  std::size_t done = 0;
  while (done < limit) {
    ssize_t n = write(fd, bytes.data() + done, limit - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  fault::AfterData(hit);
  return done == bytes.size();
}

// fsync of a file or folder, one step of the write-fault seam.
bool Flush(int fd, const std::string& file)
{
  if (fault::TakeFileStep(fault::Step::kFlush, file).kind == PLAT_WRITE_FAULT_FAIL) return false;
  return fsync(fd) == 0;
}

// A path's folder and last name ("." for a bare name).
void SplitFile(const std::string& file, std::string& folder, std::string& name)
{
  const std::size_t slash = file.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  name = slash == std::string::npos ? file : file.substr(slash + 1);
}

// The root the walk starts from when `folder` lies below it ("" otherwise), and the names below it.
bool BelowRoot(const std::string& folder, std::string& root, std::vector<std::string>& names)
{
  // Before any root is set a hive named by its path has none to lie in (and asking would make the default one).
  if (root_Generation() == 0) return false;
  const char* rootPath = plat_GetRoot();
  if (rootPath == nullptr) return false;
  root = rootPath;
  const std::string prefix = root == "/" ? root : root + "/";
  if (folder != root && folder.compare(0, prefix.size(), prefix) != 0) return false;
  names.clear();
  std::size_t at = folder == root ? folder.size() : prefix.size();
  while (at < folder.size()) {
    std::size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    if (end > at) names.push_back(folder.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

thread_local std::string t_faultFile;
thread_local LONG t_faultCode = 0;

// The first fault of the process since it was last taken (plat_TakeFirstStoreFault).
std::mutex g_firstFaultLock;
std::string g_firstFaultFile;
LONG g_firstFaultCode = 0;

// Only the process's first fault: for a call that went well but left something to tell.
void NoteFirstFault(const std::string& file, LONG code)
{
  std::lock_guard<std::mutex> guard(g_firstFaultLock);
  if (g_firstFaultCode == 0 && code != 0) {
    g_firstFaultFile = file;
    g_firstFaultCode = code;
  }
}

void NoteFault(const std::string& file, LONG code)
{
  t_faultFile = file;
  t_faultCode = code;
  std::lock_guard<std::mutex> guard(g_firstFaultLock);
  if (g_firstFaultCode == 0 && code != 0) {
    g_firstFaultFile = file;
    g_firstFaultCode = code;
  }
}

// Hive files and their locks are the machine's state of one user: nobody else may read or change them.
constexpr mode_t kStoreFileMode = 0600;
constexpr mode_t kStoreFolderMode = 0700;

// A thread's open batches, at most one per hive: a batch of the user's registry may read the spooler's store
// (which may hold a batch of its own meanwhile), so batches of different hives nest. The hive's locks are held
// from Begin to End.
struct Batch {
  Hive* hive = nullptr;
  int lockFd = -1;
  int folderFd = -1;
  bool modified = false;
};
thread_local std::vector<Batch> t_batches;

Batch* OpenBatchOf(const Hive* hive)
{
  for (Batch& batch : t_batches) {
    if (batch.hive == hive) return &batch;
  }
  return nullptr;
}

// Code page 1252 at 0x80-0x9F; the rest of the page is Latin-1. Zero marks an unassigned byte.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t AnsiChar(unsigned char b)
{
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
  return static_cast<char16_t>(b);
}

char WideChar(char16_t c)
{
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

enum class TxState { kActive, kCommitted, kRolledBack };

// A deep copy of a key with everything below it, serials included.
std::unique_ptr<Key> Clone(const Key& key)
{
  auto copy = std::make_unique<Key>();
  copy->name = key.name;
  copy->serial = key.serial;
  copy->lastWrite = key.lastWrite;
  copy->values = key.values;
  copy->subkeys.reserve(key.subkeys.size());
  for (const auto& sub : key.subkeys) copy->subkeys.push_back(Clone(*sub));
  return copy;
}

const Value* ValueOf(const Key& key, std::u16string_view name)
{
  for (const Value& v : key.values) {
    if (NameEquals(v.name, name)) return &v;
  }
  return nullptr;
}

const Key* SubkeyOf(const Key& key, std::u16string_view name)
{
  for (const auto& sub : key.subkeys) {
    if (NameEquals(sub->name, name)) return sub.get();
  }
  return nullptr;
}

bool SameValue(const Value& a, const Value& b)
{
  return a.type == b.type && a.data == b.data;
}

// Two trees with the same values and subkeys by name, whatever their order and serials.
bool SameTree(const Key& a, const Key& b)
{
  if (a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size()) return false;
  for (const Value& v : a.values) {
    const Value* other = ValueOf(b, v.name);
    if (other == nullptr || !SameValue(v, *other)) return false;
  }
  for (const auto& sub : a.subkeys) {
    const Key* other = SubkeyOf(b, sub->name);
    if (other == nullptr || !SameTree(*sub, *other)) return false;
  }
  return true;
}

// Makes in `target` the changes that lead from `before` (null: a key that was not there) to `after`: values set
// or removed, subkeys removed, made or changed. What the transaction did not change stays as the hive has it now,
// so the calls made beside the transaction keep their effect.
void ApplyChanges(View& view, Key& target, const Key* before, const Key& after)
{
  for (const Value& v : after.values) {
    const Value* old = before != nullptr ? ValueOf(*before, v.name) : nullptr;
    if (old == nullptr || !SameValue(*old, v)) PutValue(view, target, v.name, v.type, v.data.data(), v.data.size());
  }
  if (before != nullptr) {
    for (const Value& v : before->values) {
      if (ValueOf(after, v.name) == nullptr) (void)RemoveValue(view, target, v.name);
    }
    for (const auto& sub : before->subkeys) {
      if (SubkeyOf(after, sub->name) == nullptr) (void)RemoveSubkey(view, target, sub->name);
    }
  }
  for (const auto& sub : after.subkeys) {
    const Key* old = before != nullptr ? SubkeyOf(*before, sub->name) : nullptr;
    if (old != nullptr && SameTree(*old, *sub)) continue;
    Key* into = FindSubkey(target, sub->name);
    if (into == nullptr) into = WalkCreate(view, target, {sub->name}, nullptr);
    if (into != nullptr) ApplyChanges(view, *into, old, *sub);
  }
}

}  // namespace

class Transaction {
 public:
  explicit Transaction(ULONGLONG deadlineTicks) : deadline(deadlineTicks) {}
  ~Transaction() { (void)EndTransaction(this, false); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Expired() const { return deadline != 0 && GetTickCount64() >= deadline; }

  std::mutex lock;  // one call of the transaction at a time
  TxState state = TxState::kActive;
  const ULONGLONG deadline;
  Hive* hive = nullptr;  // the hive it holds, from its first call
  int lockFd = -1;
  int folderFd = -1;
  std::unique_ptr<Key> start;  // the hive when the transaction took it
  std::unique_ptr<Key> tree;   // that with the transaction's changes
  bool modified = false;
};

class Hive {
 public:
  explicit Hive(std::string file) : file_(std::move(file))
  {
    SplitFile(file_, folder_, name_);
    lockName_ = name_ + ".lock";
    tempName_ = name_ + ".tmp";
  }

  LONG Run(LONG (*fn)(View& view, void* context), void* context, bool reading)
  {
    if (Batch* batch = OpenBatchOf(this)) return RunInBatch(*batch, fn, context);
    std::lock_guard<std::mutex> guard(mutex_);
    t_faultFile.clear();
    t_faultCode = 0;
    if (holder_ != nullptr) return RunBeside(fn, context, reading);
    // The folder and the lock are opened per call: a descriptor inherited over fork() would share its lock with
    // the parent. A reader makes neither the folder nor a lock file: without them no writer has run yet, and
    // writers replace the hive by rename, so the reader sees one whole hive or the other either way.
    std::string where;
    const int folderFd = OpenFolder(folder_, !reading, &where);
    if (folderFd < 0 && !(reading && errno == ENOENT)) return Failed(FolderFault(errno), where);
    int lockFd = folderFd < 0 ? -1 : OpenLock(folderFd, reading);
    if (folderFd >= 0 && lockFd < 0 && !(reading && (errno == ENOENT || errno == EACCES))) {
      const LONG code = LockFault(errno);
      close(folderFd);
      return Failed(code, code == static_cast<LONG>(ERROR_CANT_RESOLVE_FILENAME) ? folder_ + "/" + lockName_ : file_);
    }
    while (lockFd >= 0 && flock(lockFd, reading ? LOCK_SH : LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(lockFd);
        close(folderFd);
        return Failed(static_cast<LONG>(ERROR_CANTOPEN));
      }
    }
    if (lockFd >= 0) SweepDeadSave(folderFd);
    LONG rc = Refresh(folderFd);
    if (rc == static_cast<LONG>(ERROR_SUCCESS)) {
      View view{*root_, &Hive::NewSerialThunk, this};
      rc = fn(view, context);
      if (view.modified && reading) {
        loaded_ = false;  // a reader never writes: its change is dropped and the next call rereads the file
      } else if (view.modified) {
        std::string where;
        LONG saved = Save(folderFd, &where);
        if (saved != static_cast<LONG>(ERROR_SUCCESS)) rc = Failed(saved, where);
      }
    } else {
      rc = Failed(rc);
    }
    if (lockFd >= 0) {
      flock(lockFd, LOCK_UN);
      close(lockFd);
    }
    if (folderFd >= 0) close(folderFd);
    return rc;
  }

  LONG Begin()
  {
    if (OpenBatchOf(this) != nullptr) return static_cast<LONG>(ERROR_INVALID_FUNCTION);
    mutex_.lock();
    if (holder_ != nullptr) {
      mutex_.unlock();
      return static_cast<LONG>(ERROR_TRANSACTIONAL_CONFLICT);
    }
    t_faultFile.clear();
    t_faultCode = 0;
    int folderFd = -1;
    int lockFd = -1;
    const LONG rc = TakeFile(&folderFd, &lockFd);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) {
      mutex_.unlock();
      return rc;
    }
    t_batches.push_back({this, lockFd, folderFd, false});
    return rc;
  }

  LONG End(bool commit)
  {
    Batch* open = OpenBatchOf(this);
    if (open == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const Batch batch = *open;
    t_batches.erase(t_batches.begin() + (open - t_batches.data()));
    LONG rc = static_cast<LONG>(ERROR_SUCCESS);
    if (batch.modified && commit) {
      std::string where;
      rc = Save(batch.folderFd, &where);
      if (rc != static_cast<LONG>(ERROR_SUCCESS)) rc = Failed(rc, where);
    } else if (batch.modified) {
      loaded_ = false;  // the dropped changes live only in memory: the next call rereads the file
    }
    flock(batch.lockFd, LOCK_UN);
    close(batch.lockFd);
    close(batch.folderFd);
    mutex_.unlock();
    return rc;
  }

  // A call of the transaction, which takes the hive at its first. The transaction's lock is held.
  LONG RunTx(Transaction& tx, LONG (*fn)(View& view, void* context), void* context)
  {
    if (tx.hive != nullptr && tx.hive != this) return static_cast<LONG>(ERROR_NOT_SUPPORTED);
    if (tx.hive == nullptr) {
      const LONG held = Hold(tx);
      if (held != static_cast<LONG>(ERROR_SUCCESS)) return held;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    t_faultFile.clear();
    t_faultCode = 0;
    View view{*tx.tree, &Hive::NewSerialThunk, this};
    const LONG rc = fn(view, context);
    if (view.modified) tx.modified = true;
    return rc;
  }

  // Writes the transaction's changes into the hive (commit) or drops them, and lets the hive go. The
  // transaction's lock is held.
  LONG EndTx(Transaction& tx, bool commit)
  {
    std::lock_guard<std::mutex> guard(mutex_);
    t_faultFile.clear();
    t_faultCode = 0;
    LONG rc = static_cast<LONG>(ERROR_SUCCESS);
    if (commit && tx.modified) {
      // The hive as it is now: the lock kept other processes out, but this process's own calls went on.
      rc = Refresh(tx.folderFd);
      if (rc == static_cast<LONG>(ERROR_SUCCESS)) {
        View view{*root_, &Hive::NewSerialThunk, this};
        ApplyChanges(view, *root_, tx.start.get(), *tx.tree);
        if (view.modified) {
          std::string where;
          rc = Save(tx.folderFd, &where);
          if (rc != static_cast<LONG>(ERROR_SUCCESS)) rc = Failed(rc, where);
        }
      } else {
        rc = Failed(rc);
      }
    }
    flock(tx.lockFd, LOCK_UN);
    close(tx.lockFd);
    close(tx.folderFd);
    tx.lockFd = tx.folderFd = -1;
    tx.start.reset();
    tx.tree.reset();
    holder_ = nullptr;
    return rc;
  }

 private:
  // Takes the hive for the transaction: its file lock, and a copy of the hive as it is.
  LONG Hold(Transaction& tx)
  {
    std::lock_guard<std::mutex> guard(mutex_);
    t_faultFile.clear();
    t_faultCode = 0;
    // Waiting for a transaction of this process could wait for the caller itself.
    if (holder_ != nullptr) return static_cast<LONG>(ERROR_TRANSACTIONAL_CONFLICT);
    int folderFd = -1;
    int lockFd = -1;
    const LONG rc = TakeFile(&folderFd, &lockFd);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) return rc;
    tx.start = Clone(*root_);
    tx.tree = Clone(*root_);
    tx.hive = this;
    tx.lockFd = lockFd;
    tx.folderFd = folderFd;
    holder_ = &tx;
    return rc;
  }

  // Opens the folder and the lock file, takes the lock for writing and brings the tree up to date, for a hold
  // over several calls (a batch, a transaction). The store's code, noted as this thread's fault, on failure.
  LONG TakeFile(int* folderFd, int* lockFd)
  {
    std::string where;
    *folderFd = OpenFolder(folder_, true, &where);
    if (*folderFd < 0) return Failed(FolderFault(errno), where);
    *lockFd = OpenLock(*folderFd, false);
    if (*lockFd < 0) {
      const LONG code = LockFault(errno);
      close(*folderFd);
      return Failed(code, code == static_cast<LONG>(ERROR_CANT_RESOLVE_FILENAME) ? folder_ + "/" + lockName_ : file_);
    }
    while (flock(*lockFd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(*lockFd);
        close(*folderFd);
        return Failed(static_cast<LONG>(ERROR_CANTOPEN));
      }
    }
    SweepDeadSave(*folderFd);
    const LONG rc = Refresh(*folderFd);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) {
      flock(*lockFd, LOCK_UN);
      close(*lockFd);
      close(*folderFd);
      return Failed(rc);
    }
    return rc;
  }

  // A call of this process while its transaction holds the hive: the lock is held already, the hive is the
  // committed one, and a change is saved at once. mutex_ is held.
  LONG RunBeside(LONG (*fn)(View& view, void* context), void* context, bool reading)
  {
    LONG rc = Refresh(holder_->folderFd);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) return Failed(rc);
    View view{*root_, &Hive::NewSerialThunk, this};
    rc = fn(view, context);
    if (view.modified && reading) {
      loaded_ = false;
    } else if (view.modified) {
      std::string where;
      const LONG saved = Save(holder_->folderFd, &where);
      if (saved != static_cast<LONG>(ERROR_SUCCESS)) rc = Failed(saved, where);
    }
    return rc;
  }

  // A step of an open batch: the locks are held and the view is current; the write waits for End.
  LONG RunInBatch(Batch& batch, LONG (*fn)(View& view, void* context), void* context)
  {
    t_faultFile.clear();
    t_faultCode = 0;
    View view{*root_, &Hive::NewSerialThunk, this};
    const LONG rc = fn(view, context);
    if (view.modified) batch.modified = true;
    return rc;
  }

  static std::uint64_t NewSerialThunk(void* self) { return ++static_cast<Hive*>(self)->nextSerial_; }

  // The temporary file of a save that died before its rename (a process killed mid-save): under the file lock
  // no live writer is saving, so what stands there is a dead one's, and it goes at this process's first call.
  void SweepDeadSave(int folderFd)
  {
    if (swept_) return;
    swept_ = true;
    struct stat st {};
    if (fstatat(folderFd, tempName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
      (void)unlinkat(folderFd, tempName_.c_str(), 0);
    }
  }

  // Notes a store failure for LastFault (naming the hive, or `where` it met a link) and answers its code.
  LONG Failed(LONG code, const std::string& where = {})
  {
    NoteFault(where.empty() ? file_ : where, code);
    return code;
  }

  int OpenLock(int folderFd, bool reading) const
  {
    if (const int injected = fault::TakeLockOpen(); injected != 0) {
      errno = injected;
      return -1;
    }
    return reading ? openat(folderFd, lockName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                   : openat(folderFd, lockName_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kStoreFileMode);
  }

  static LONG FolderFault(int error)
  {
    const LONG code = FolderErrorCode(error);
    return code == static_cast<LONG>(ERROR_ACCESS_DENIED) ? static_cast<LONG>(ERROR_CANTOPEN) : code;
  }

  static LONG LockFault(int error)
  {
    if (error == ELOOP) return static_cast<LONG>(ERROR_CANT_RESOLVE_FILENAME);
    return static_cast<LONG>(error == EROFS || error == EACCES || error == ENOSPC ? ERROR_CANTWRITE : ERROR_CANTOPEN);
  }

  // Reloads the tree when the file's change counter moved (or the file came or went).
  LONG Refresh(int folderFd)
  {
    // A reader without the folder (errno ENOENT from the walk) finds no hive.
    int fd = folderFd < 0 ? -1 : openat(folderFd, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) errno = ENOENT;
    if (fd < 0) {
      if (errno == ELOOP) return static_cast<LONG>(ERROR_CANT_RESOLVE_FILENAME);
      if (errno != ENOENT) return static_cast<LONG>(ERROR_CANTREAD);
      if (!loaded_ || fileExisted_) {
        root_ = std::make_unique<Key>();
        root_->serial = 1;
        nextSerial_ = 1;
        counter_ = 0;
        loaded_ = true;
        fileExisted_ = false;
      }
      return static_cast<LONG>(ERROR_SUCCESS);
    }
    BYTE header[kHeaderBytes] = {};
    ssize_t n = pread(fd, header, sizeof header, 0);
    std::uint64_t counter = 0;
    if (n == static_cast<ssize_t>(sizeof header)) std::memcpy(&counter, header + 16, sizeof counter);
    if (loaded_ && fileExisted_ && n == static_cast<ssize_t>(sizeof header) && counter == counter_) {
      close(fd);
      return static_cast<LONG>(ERROR_SUCCESS);
    }
    std::vector<BYTE> bytes;
    bool ok = ReadWholeFile(fd, bytes);
    close(fd);
    loaded_ = false;
    if (!ok) return static_cast<LONG>(ERROR_CANTREAD);
    return Parse(bytes) ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_BADDB);
  }

  bool Parse(const std::vector<BYTE>& bytes)
  {
    if (bytes.size() < kHeaderBytes + kChecksumBytes) return false;
    const std::size_t body = bytes.size() - kChecksumBytes;
    DWORD stored = 0;
    std::memcpy(&stored, bytes.data() + body, sizeof stored);
    if (stored != Checksum(bytes.data(), body) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
      return false;
    }
    Cursor c(bytes.data() + sizeof kMagic, body - sizeof kMagic);
    DWORD version = 0;
    DWORD reserved = 0;
    std::uint64_t counter = 0;
    std::uint64_t nextSerial = 0;
    if (!c.U32(version) || version != kFormatVersion || !c.U32(reserved) || !c.U64(counter) || !c.U64(nextSerial)) {
      return false;
    }
    auto root = std::make_unique<Key>();
    TreeSeen seen;
    if (!ReadKey(c, *root, 0, seen) || c.Remaining() != 0) return false;
    root_ = std::move(root);
    nextSerial_ = nextSerial > seen.maxSerial ? nextSerial : seen.maxSerial;
    counter_ = counter;
    loaded_ = true;
    fileExisted_ = true;
    return true;
  }

  // Writes a new file, flushes it, renames it over the old one and flushes the folder: a reader never sees half
  // a hive, and after a power cut the folder holds the old hive or the new one, each whole. `where` names the
  // temporary file when something else stands in its place.
  LONG Save(int folderFd, std::string* where)
  {
    Writer w;
    w.bytes.insert(w.bytes.end(), kMagic, kMagic + sizeof kMagic);
    w.U32(kFormatVersion);
    w.U32(0);
    w.U64(counter_ + 1);
    w.U64(nextSerial_);
    WriteKey(w, *root_);
    w.U32(Checksum(w.bytes.data(), w.bytes.size()));
    // The temporary file is always made new: a name left by a writer that died goes first, and so does a link
    // planted there (removing a link removes only the link), so nothing outside the hive is ever written; what
    // stands there still (a folder, or a file put back meanwhile) refuses the save.
    (void)unlinkat(folderFd, tempName_.c_str(), 0);
    int fd = openat(folderFd, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    kStoreFileMode);
    if (fd < 0 && (errno == EEXIST || errno == ELOOP)) {
      loaded_ = false;
      if (where != nullptr) *where = folder_ + "/" + tempName_;
      return static_cast<LONG>(errno == ELOOP ? ERROR_CANT_RESOLVE_FILENAME : ERROR_FILE_EXISTS);
    }
    const std::string temp = folder_ + "/" + tempName_;
    bool ok = fd >= 0 && WriteAll(fd, w.bytes, temp) && Flush(fd, temp);
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && fault::TakeFileStep(fault::Step::kRename, file_).kind == PLAT_WRITE_FAULT_FAIL) ok = false;
    if (ok && renameat(folderFd, tempName_.c_str(), folderFd, name_.c_str()) != 0) ok = false;
    if (!ok) {
      if (fd >= 0) (void)unlinkat(folderFd, tempName_.c_str(), 0);
      loaded_ = false;  // drop the change: the next call rereads the file
      return static_cast<LONG>(ERROR_CANTWRITE);
    }
    if (!Flush(folderFd, file_)) {
      // The new hive is in place and every reader sees it: the change is kept and the call succeeds. Only a power
      // cut before the disk keeps the folder could take it back, so this is told as the process's store fault
      // (never as this call's), for whoever ran the work to say so.
      NoteFirstFault(file_, static_cast<LONG>(ERROR_IO_DEVICE));
    }
    ++counter_;
    fileExisted_ = true;
    return static_cast<LONG>(ERROR_SUCCESS);
  }

  std::mutex mutex_;
  std::string file_;
  std::string folder_;
  std::string name_;
  std::string lockName_;
  std::string tempName_;
  std::unique_ptr<Key> root_;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t counter_ = 0;
  bool loaded_ = false;
  bool fileExisted_ = false;
  bool swept_ = false;  // a dead save's temporary file was looked for
  Transaction* holder_ = nullptr;  // the transaction of this process that holds the hive
};

Hive* OpenHive(const std::string& file)
{
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<Hive>>* hives = new std::map<std::string, std::unique_ptr<Hive>>();
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = (*hives)[file];
  if (!slot) slot = std::make_unique<Hive>(file);
  return slot.get();
}

LONG TransactRaw(Hive* hive, LONG (*fn)(View& view, void* context), void* context, bool reading)
{
  if (hive == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  return hive->Run(fn, context, reading);
}

LONG TransactIn(Hive* hive, Transaction* transaction, LONG (*fn)(View& view, void* context), void* context,
                bool reading)
{
  if (transaction == nullptr) return TransactRaw(hive, fn, context, reading);
  if (hive == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> guard(transaction->lock);
  if (transaction->state != TxState::kActive) return static_cast<LONG>(ERROR_TRANSACTION_NOT_ACTIVE);
  if (transaction->Expired()) {
    if (transaction->hive != nullptr) (void)transaction->hive->EndTx(*transaction, false);
    transaction->state = TxState::kRolledBack;
    return static_cast<LONG>(ERROR_TRANSACTION_NOT_ACTIVE);
  }
  return hive->RunTx(*transaction, fn, context);
}

std::shared_ptr<Transaction> NewTransaction(ULONGLONG deadline)
{
  return std::make_shared<Transaction>(deadline);
}

LONG EndTransaction(Transaction* transaction, bool commit)
{
  if (transaction == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> guard(transaction->lock);
  if (transaction->state == TxState::kCommitted) return static_cast<LONG>(ERROR_TRANSACTION_ALREADY_COMMITTED);
  if (transaction->state == TxState::kRolledBack) return static_cast<LONG>(ERROR_TRANSACTION_ALREADY_ABORTED);
  const bool expired = commit && transaction->Expired();
  const bool write = commit && !expired;
  LONG rc = transaction->hive != nullptr ? transaction->hive->EndTx(*transaction, write)
                                         : static_cast<LONG>(ERROR_SUCCESS);
  if (expired) rc = static_cast<LONG>(ERROR_TRANSACTION_ALREADY_ABORTED);
  transaction->state = write && rc == static_cast<LONG>(ERROR_SUCCESS) ? TxState::kCommitted : TxState::kRolledBack;
  transaction->hive = nullptr;
  return rc;
}

LONG BeginBatch(Hive* hive)
{
  if (hive == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  return hive->Begin();
}

LONG EndBatch(Hive* hive, bool commit)
{
  if (hive == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  return hive->End(commit);
}

LONG LastFault(std::string& file)
{
  file = t_faultFile;
  return t_faultCode;
}

void NoteFileFault(const std::string& file, LONG code)
{
  NoteFault(file, code);
}

int OpenFolder(const std::string& folder, bool create, std::string* where)
{
  std::string root;
  std::vector<std::string> names;
  if (!BelowRoot(folder, root, names)) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && where != nullptr) *where = folder;
    return fd;
  }
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = root;
  for (const std::string& name : names) {
    if (fd < 0) break;
    path += "/" + name;
    if (name == "." || name == "..") {
      close(fd);
      fd = -1;
      errno = EACCES;  // the root's own paths never climb
      break;
    }
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create && mkdirat(fd, name.c_str(), kStoreFolderMode) == 0) {
      next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int error = errno;
    // O_NOFOLLOW meets a link as ELOOP or, with O_DIRECTORY, as ENOTDIR: a look at the name tells them apart
    // from a plain file.
    struct stat st {};
    if (next < 0 && (error == ENOTDIR || error == ELOOP) && fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    close(fd);
    fd = next;
    errno = error;
  }
  if (fd < 0 && where != nullptr) *where = path;
  return fd;
}

LONG FolderErrorCode(int error)
{
  switch (error) {
    case ELOOP:
      return static_cast<LONG>(ERROR_CANT_RESOLVE_FILENAME);
    case ENOENT:
    case ENOTDIR:
      return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
    case ENOSPC:
    case EDQUOT:
      return static_cast<LONG>(ERROR_DISK_FULL);
    default:
      return static_cast<LONG>(ERROR_ACCESS_DENIED);
  }
}

bool NameEquals(std::u16string_view a, std::u16string_view b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

Key* FindSubkey(Key& key, std::u16string_view name)
{
  for (auto& sub : key.subkeys) {
    if (NameEquals(sub->name, name)) return sub.get();
  }
  return nullptr;
}

Value* FindValue(Key& key, std::u16string_view name)
{
  for (Value& v : key.values) {
    if (NameEquals(v.name, name)) return &v;
  }
  return nullptr;
}

bool SplitPath(std::u16string_view path, std::vector<std::u16string>& parts)
{
  parts.clear();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) {
      if (end - start > kMaxKeyNameChars) return false;
      parts.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

Key* Walk(Key& from, const std::vector<std::u16string>& parts)
{
  Key* key = &from;
  for (const auto& part : parts) {
    key = FindSubkey(*key, part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

Key* WalkCreate(View& view, Key& from, const std::vector<std::u16string>& parts, bool* created)
{
  Key* key = &from;
  bool made = false;
  for (const auto& part : parts) {
    Key* next = FindSubkey(*key, part);
    made = next == nullptr;
    if (made) {
      if (parts.size() > kMaxDepth) return nullptr;
      auto sub = std::make_unique<Key>();
      sub->name = part;
      sub->serial = view.NewSerial();
      sub->lastWrite = NowFileTime();
      next = sub.get();
      key->subkeys.push_back(std::move(sub));
      key->lastWrite = NowFileTime();
      view.modified = true;
    }
    key = next;
  }
  if (created != nullptr) *created = made;
  return key;
}

Key* FindBySerial(Key& from, std::uint64_t serial)
{
  if (from.serial == serial) return &from;
  for (auto& sub : from.subkeys) {
    if (Key* k = FindBySerial(*sub, serial)) return k;
  }
  return nullptr;
}

void PutValue(View& view, Key& key, std::u16string_view name, DWORD type, const BYTE* data, std::size_t bytes)
{
  Value* v = FindValue(key, name);
  if (v == nullptr) {
    key.values.emplace_back();
    v = &key.values.back();
    v->name = std::u16string(name);
  }
  v->type = type;
  if (bytes == 0 || data == nullptr) {
    v->data.clear();
  } else {
    v->data.assign(data, data + bytes);
  }
  key.lastWrite = NowFileTime();
  view.modified = true;
}

bool RemoveValue(View& view, Key& key, std::u16string_view name)
{
  for (auto it = key.values.begin(); it != key.values.end(); ++it) {
    if (NameEquals(it->name, name)) {
      key.values.erase(it);
      key.lastWrite = NowFileTime();
      view.modified = true;
      return true;
    }
  }
  return false;
}

bool RemoveSubkey(View& view, Key& key, std::u16string_view name)
{
  for (auto it = key.subkeys.begin(); it != key.subkeys.end(); ++it) {
    if (NameEquals((*it)->name, name)) {
      key.subkeys.erase(it);
      key.lastWrite = NowFileTime();
      view.modified = true;
      return true;
    }
  }
  return false;
}

std::uint64_t NowFileTime()
{
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<std::uint64_t>(ts.tv_sec) + kFileTimeEpochOffset) * kTicksPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

std::u16string FromNullable(const WCHAR* text)
{
  return text == nullptr ? std::u16string() : std::u16string(text);
}

std::u16string AnsiToWide(std::string_view text)
{
  if (MultiByteToWideChar != nullptr && !text.empty() && text.size() < 0x7FFFFFFF) {
    const int count = static_cast<int>(text.size());
    int need = MultiByteToWideChar(kAnsiCodePage, 0, text.data(), count, nullptr, 0);
    if (need > 0) {
      std::u16string out(static_cast<std::size_t>(need), u'\0');
      if (MultiByteToWideChar(kAnsiCodePage, 0, text.data(), count, out.data(), need) == need) return out;
    }
  }
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(AnsiChar(static_cast<unsigned char>(c)));
  return out;
}

std::string WideToAnsi(std::u16string_view text)
{
  if (WideCharToMultiByte != nullptr && !text.empty() && text.size() < 0x3FFFFFFF) {
    const int count = static_cast<int>(text.size());
    int need = WideCharToMultiByte(kAnsiCodePage, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
    if (need > 0) {
      std::string out(static_cast<std::size_t>(need), '\0');
      if (WideCharToMultiByte(kAnsiCodePage, 0, text.data(), count, out.data(), need, nullptr, nullptr) == need) {
        return out;
      }
    }
  }
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(WideChar(c));
  return out;
}

std::vector<BYTE> WideBytesToAnsi(const BYTE* data, std::size_t bytes)
{
  std::u16string wide(bytes / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  std::string ansi = WideToAnsi(wide);
  return std::vector<BYTE>(ansi.begin(), ansi.end());
}

std::vector<BYTE> AnsiBytesToWide(const BYTE* data, std::size_t bytes)
{
  std::u16string wide = AnsiToWide(std::string_view(reinterpret_cast<const char*>(data), bytes));
  std::vector<BYTE> out;
  out.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    out.push_back(static_cast<BYTE>(c));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
  return utf_ToUtf8Lenient(text);
}

}  // namespace regstore

namespace {

DWORD AnswerFault(const std::string& file, LONG code, char* hostPath, DWORD capacity)
{
  if (hostPath != nullptr && capacity > 0) {
    const std::size_t n = file.size() < capacity ? file.size() : capacity - 1;
    std::memcpy(hostPath, file.data(), n);
    hostPath[n] = 0;
  }
  return static_cast<DWORD>(code);
}

}  // namespace

WINBASEAPI DWORD plat_GetStoreFault(char* hostPath, DWORD capacity)
{
  std::string file;
  const LONG code = regstore::LastFault(file);
  return AnswerFault(file, code, hostPath, capacity);
}

WINBASEAPI DWORD plat_TakeFirstStoreFault(char* hostPath, DWORD capacity)
{
  std::string file;
  LONG code = 0;
  {
    std::lock_guard<std::mutex> guard(regstore::g_firstFaultLock);
    file.swap(regstore::g_firstFaultFile);
    code = regstore::g_firstFaultCode;
    regstore::g_firstFaultCode = 0;
  }
  return AnswerFault(file, code, hostPath, capacity);
}
