// Tests of the registry: size protocols, enumeration, deletion rules, access rights, persistence, hostile
// hive files, and one hive shared by threads and by two processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "win/windows.h"
#include "tests/platform/western_system.h"
#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

constexpr LONG kOk = static_cast<LONG>(ERROR_SUCCESS);

LONG Code(DWORD e)
{
  return static_cast<LONG>(e);
}

std::vector<BYTE> Bytes(const void* p, std::size_t n)
{
  const BYTE* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// Each test runs on a fresh spool root of its own.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/mirel-reg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              kOk);
  }
  void TearDown() override
  {
    if (key_ != nullptr) RegCloseKey(key_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Moves to a new root holding a copy of this one's registry: its hives are read from disk afresh.
  void RereadFromDisk()
  {
    const std::string copy = root_ + "-copy";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(root_ + "/registry", copy + "/registry");
    RegCloseKey(key_);
    key_ = nullptr;
    fs::remove_all(root_);
    fs::rename(copy, root_ + "-2");
    root_ += "-2";
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, KEY_ALL_ACCESS, &key_), kOk);
  }

  std::string root_;
  HKEY key_ = nullptr;
};

struct ValueCase {
  const char* name;
  DWORD type;
  std::vector<BYTE> data;
};

std::vector<ValueCase> ValueCases()
{
  const DWORD dword = 0x12345678;
  const ULONGLONG qword = 0x0102030405060708ull;
  const WCHAR sz[] = u"Mirel";
  const WCHAR multi[] = u"one\0two\0";  // two strings and the list's end
  const BYTE binary[] = {0, 1, 2, 0xFF, 0x80};
  return {
      {"sz", REG_SZ, Bytes(sz, sizeof sz)},
      {"expand", REG_EXPAND_SZ, Bytes(u"%TEMP%\\x", 18)},
      {"multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {"dword", REG_DWORD, Bytes(&dword, sizeof dword)},
      {"qword", REG_QWORD, Bytes(&qword, sizeof qword)},
      {"binary", REG_BINARY, Bytes(binary, sizeof binary)},
      {"none", REG_NONE, {}},
  };
}

std::u16string Wide(const char* s)
{
  return std::u16string(s, s + std::strlen(s));
}

TEST_F(RegistryTest, QuerySizeProtocolForEveryType)
{
  for (const auto& c : ValueCases()) {
    SCOPED_TRACE(c.name);
    const std::u16string name = Wide(c.name);
    ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), kOk);
    DWORD type = 0xFFFF;
    DWORD size = 0;
    // Null data: the size only.
    EXPECT_EQ(RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size), kOk);
    EXPECT_EQ(size, c.data.size());
    EXPECT_EQ(type, c.type);
    std::vector<BYTE> out(c.data.size() + 4, 0xCC);
    if (!c.data.empty()) {
      // One byte short: ERROR_MORE_DATA with the needed size.
      size = static_cast<DWORD>(c.data.size() - 1);
      EXPECT_EQ(RegQueryValueExW(key_, name.c_str(), nullptr, &type, out.data(), &size), Code(ERROR_MORE_DATA));
      EXPECT_EQ(size, c.data.size());
    }
    size = static_cast<DWORD>(out.size());
    EXPECT_EQ(RegQueryValueExW(key_, name.c_str(), nullptr, &type, out.data(), &size), kOk);
    ASSERT_EQ(size, c.data.size());
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + size), c.data);
    EXPECT_EQ(out[size], 0xCC) << "wrote past the value";
  }
}

TEST_F(RegistryTest, ErrorsOfLookups)
{
  DWORD size = 0;
  BYTE data[4];
  HKEY sub = nullptr;
  EXPECT_EQ(RegQueryValueExW(key_, u"missing", nullptr, nullptr, nullptr, &size), Code(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegOpenKeyExW(key_, u"missing", 0, KEY_READ, &sub), Code(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(&size), u"x", nullptr, nullptr, nullptr, &size),
            Code(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegQueryValueExW(key_, u"x", nullptr, nullptr, data, nullptr), Code(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegSetValueExW(key_, u"x", 0, REG_BINARY, nullptr, 4), Code(ERROR_INVALID_PARAMETER));
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &closed), kOk);
  EXPECT_EQ(RegCloseKey(closed), kOk);
  EXPECT_EQ(RegCloseKey(closed), Code(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepIt)
{
  HKEY sub = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(key_, u"Paper Margin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), kOk);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyExW(key_, u"PAPER margin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), kOk);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  const DWORD v = 7;
  ASSERT_EQ(RegSetValueExW(sub, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), kOk);
  DWORD size = sizeof(DWORD);
  DWORD read = 0;
  EXPECT_EQ(RegQueryValueExW(sub, u"VALUE", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size), kOk);
  EXPECT_EQ(read, 7u);
  RegCloseKey(sub);
  WCHAR name[32];
  DWORD chars = 32;
  ASSERT_EQ(RegEnumKeyExW(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), kOk);
  EXPECT_EQ(std::u16string(name), u"Paper Margin");
}

TEST_F(RegistryTest, EnumerationFollowsDeletionAndNameCapacity)
{
  const DWORD v = 1;
  for (const char16_t* name : {u"alpha", u"beta", u"gamma"}) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), kOk);
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key_, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), kOk);
    RegCloseKey(sub);
  }
  ASSERT_EQ(RegDeleteValueW(key_, u"beta"), kOk);
  ASSERT_EQ(RegDeleteKeyW(key_, u"beta"), kOk);
  WCHAR name[16];
  // After the deletion index 1 is the third entry, index 2 the end.
  for (bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "keys" : "values");
    auto enumerate = [&](DWORD index, DWORD capacity, DWORD& chars) {
      chars = capacity;
      return keys ? RegEnumKeyExW(key_, index, name, &chars, nullptr, nullptr, nullptr, nullptr)
                  : RegEnumValueW(key_, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    };
    DWORD chars = 0;
    ASSERT_EQ(enumerate(1, 16, chars), kOk);
    EXPECT_EQ(std::u16string(name), u"gamma");
    EXPECT_EQ(chars, 5u);
    EXPECT_EQ(enumerate(1, 6, chars), kOk) << "five characters and the terminator fit in six";
    EXPECT_EQ(enumerate(1, 5, chars), Code(ERROR_MORE_DATA));
    EXPECT_EQ(enumerate(2, 16, chars), Code(ERROR_NO_MORE_ITEMS));
  }
  DWORD subKeys = 0;
  DWORD values = 0;
  DWORD longest = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            kOk);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longest, 5u);
}

TEST_F(RegistryTest, DeletingKeysWithSubkeys)
{
  HKEY leaf = nullptr;
  ASSERT_EQ(RegCreateKeyExW(key_, u"Stamps\\Others", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &leaf, nullptr), kOk);
  EXPECT_EQ(RegDeleteKeyW(key_, u"Stamps"), Code(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyW(key_, u"Nothing"), Code(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteTreeW(key_, u"Stamps"), kOk);
  // A handle on a deleted key stays valid as a handle and reports the deletion.
  const DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(leaf, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
            Code(ERROR_KEY_DELETED));
  // A key recreated under the same name is not the deleted one.
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExW(key_, u"Stamps\\Others", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, nullptr), kOk);
  EXPECT_EQ(RegSetValueExW(leaf, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
            Code(ERROR_KEY_DELETED));
  EXPECT_EQ(RegCloseKey(leaf), kOk);
  RegCloseKey(again);
  EXPECT_EQ(RegDeleteKeyW(key_, u"Stamps\\Others"), kOk);
  EXPECT_EQ(RegDeleteKeyW(key_, u"Stamps"), kOk);
}

TEST_F(RegistryTest, AccessRightsOfHandles)
{
  const DWORD v = 1;
  ASSERT_EQ(RegSetValueExW(key_, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), kOk);
  struct Case {
    const char* name;
    REGSAM access;
    LONG query;
    LONG set;
    LONG enumKeys;
  };
  const Case cases[] = {
      {"read", KEY_READ, kOk, Code(ERROR_ACCESS_DENIED), kOk},
      {"read, 64-bit view", KEY_READ | KEY_WOW64_64KEY, kOk, Code(ERROR_ACCESS_DENIED), kOk},
      {"write", KEY_WRITE, Code(ERROR_ACCESS_DENIED), kOk, Code(ERROR_ACCESS_DENIED)},
      {"query only", KEY_QUERY_VALUE | KEY_WOW64_32KEY, kOk, Code(ERROR_ACCESS_DENIED), Code(ERROR_ACCESS_DENIED)},
      {"all", KEY_ALL_ACCESS, kOk, kOk, kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, c.access, &h), kOk);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, &size), c.query);
    EXPECT_EQ(RegSetValueExW(h, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), c.set);
    EXPECT_EQ(RegDeleteValueW(h, u"none"), c.set == kOk ? Code(ERROR_FILE_NOT_FOUND) : c.set);
    WCHAR name[8];
    DWORD chars = 8;
    EXPECT_EQ(RegEnumKeyExW(h, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              c.enumKeys == kOk ? Code(ERROR_NO_MORE_ITEMS) : c.enumKeys);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(h, u"new", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
              c.set == kOk ? kOk : Code(ERROR_ACCESS_DENIED));
    if (sub != nullptr) {
      RegCloseKey(sub);
      ASSERT_EQ(RegDeleteKeyW(key_, u"new"), kOk);
    }
    RegCloseKey(h);
  }
}

TEST_F(RegistryTest, ValuesSurviveARereadFromDisk)
{
  for (const auto& c : ValueCases()) {
    ASSERT_EQ(RegSetValueExW(key_, Wide(c.name).c_str(), 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              kOk);
  }
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Mirel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                            nullptr),
            kOk);
  ASSERT_EQ(RegSetValueExW(machine, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(u"m"), 4), kOk);
  RegCloseKey(machine);
  RereadFromDisk();
  for (const auto& c : ValueCases()) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> out(64);
    DWORD size = static_cast<DWORD>(out.size());
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExW(key_, Wide(c.name).c_str(), nullptr, &type, out.data(), &size), kOk);
    out.resize(size);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(out, c.data);
  }
  WCHAR text[4] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Mirel", nullptr, RRF_RT_REG_SZ, nullptr, text, &size), kOk);
  EXPECT_EQ(std::u16string(text), u"m");
}

TEST_F(RegistryTest, HostileHiveFilesAreErrors)
{
  const DWORD v = 0xABCD;
  ASSERT_EQ(RegSetValueExW(key_, u"value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), kOk);
  RegCloseKey(key_);
  key_ = nullptr;
  std::string hive;
  for (const auto& e : fs::directory_iterator(root_ + "/registry")) {
    if (e.path().filename().string().rfind("user-", 0) == 0 && e.path().extension() == ".hive") hive = e.path();
  }
  ASSERT_FALSE(hive.empty());
  std::ifstream in(hive, std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  auto writeHive = [&](const std::vector<char>& bytes) {
    std::ofstream out(hive, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  auto read = [&]() {
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, KEY_READ, &h);
    if (h != nullptr) RegCloseKey(h);
    return rc;
  };
  // Cut at every length: an error each time, never a crash or a partial tree.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    writeHive(std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_EQ(read(), Code(ERROR_BADDB));
  }
  // One flipped byte in the body.
  std::vector<char> flipped = good;
  flipped[flipped.size() / 2] ^= 0x40;
  writeHive(flipped);
  EXPECT_EQ(read(), Code(ERROR_BADDB));
  // A value count far beyond the file, with a matching checksum: refused before anything is reserved.
  std::vector<char> counted = good;
  constexpr std::size_t kRootValueCount = 32 + 8 + 8 + 4;  // header, serial, time, empty name
  std::memset(counted.data() + kRootValueCount, 0xFF, 4);
  DWORD h = 2166136261u;
  for (std::size_t i = 0; i + 4 < counted.size(); ++i) {
    h ^= static_cast<BYTE>(counted[i]);
    h *= 16777619u;
  }
  std::memcpy(counted.data() + counted.size() - 4, &h, 4);
  writeHive(counted);
  EXPECT_EQ(read(), Code(ERROR_BADDB));
  // The good file reads again.
  writeHive(good);
  EXPECT_EQ(read(), kOk);
}

// A hive file in the writer's form, its checksum included, built from a tree given as nested keys.
struct TreeKey {
  std::uint64_t serial;
  std::u16string name;
  std::vector<TreeKey> subkeys;
};

void PutU32(std::vector<char>& out, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void PutKey(std::vector<char>& out, const TreeKey& key)
{
  PutU32(out, static_cast<std::uint32_t>(key.serial));
  PutU32(out, 0);
  PutU32(out, 0);  // last write time
  PutU32(out, 0);
  PutU32(out, static_cast<std::uint32_t>(key.name.size()));
  for (char16_t c : key.name) {
    out.push_back(static_cast<char>(c));
    out.push_back(static_cast<char>(c >> 8));
  }
  PutU32(out, 0);  // no values
  PutU32(out, static_cast<std::uint32_t>(key.subkeys.size()));
  for (const TreeKey& sub : key.subkeys) PutKey(out, sub);
}

std::vector<char> HiveBytes(const TreeKey& root, std::uint32_t counter)
{
  std::vector<char> out = {'M', 'R', 'L', 'H', 'I', 'V', 'E', '1'};
  PutU32(out, 1);   // format version
  PutU32(out, 0);   // reserved
  PutU32(out, counter);  // a new one per file, so that the layer reads it afresh
  PutU32(out, 0);
  PutU32(out, 64);  // next serial
  PutU32(out, 0);
  PutKey(out, root);
  std::uint32_t h = 2166136261u;
  for (char c : out) {
    h ^= static_cast<BYTE>(c);
    h *= 16777619u;
  }
  PutU32(out, h);
  return out;
}

// Keys the writer never makes are damage, and the whole hive is refused: a subkey without a name (the path walk
// opens it as its parent, so a walk of the tree never ends), two subkeys whose names differ only in case or one
// with a separator or a terminator in its name (neither can be opened as itself), and two keys under one
// serial. The same tree with proper names reads, and an empty subkey path still opens the key itself.
TEST_F(RegistryTest, KeysTheWriterNeverMakesAreDamage)
{
  RegCloseKey(key_);
  key_ = nullptr;
  const std::string hive = root_ + "/registry/machine.hive";
  auto leaf = [](std::uint64_t serial, std::u16string name) { return TreeKey{serial, std::move(name), {}}; };
  auto rooted = [](std::vector<TreeKey> subkeys) { return TreeKey{1, u"", std::move(subkeys)}; };
  struct Case {
    const char* name;
    TreeKey tree;
    LONG expected;
  };
  const Case cases[] = {
      {"proper names", rooted({TreeKey{2, u"A", {leaf(3, u"x")}}, leaf(4, u"B")}), kOk},
      {"empty names", rooted({TreeKey{2, u"", {leaf(3, u"")}}, leaf(4, u""), leaf(5, u"")}), Code(ERROR_BADDB)},
      {"an empty name deep down", rooted({TreeKey{2, u"A", {leaf(3, u"")}}}), Code(ERROR_BADDB)},
      {"names equal but for case", rooted({TreeKey{2, u"A", {leaf(3, u"x")}}, leaf(4, u"a")}), Code(ERROR_BADDB)},
      {"a separator in a name", rooted({leaf(2, u"A\\B")}), Code(ERROR_BADDB)},
      {"a terminator in a name", rooted({leaf(2, std::u16string(u"\0A", 2))}), Code(ERROR_BADDB)},
      {"one serial twice", rooted({TreeKey{2, u"A", {leaf(3, u"x")}}, leaf(3, u"B")}), Code(ERROR_BADDB)},
  };
  std::uint32_t counter = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> bytes = HiveBytes(c.tree, ++counter);
    std::ofstream(hive, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    HKEY key = nullptr;
    // Every case is tried whatever the one before it gave: one damaged tree read as sound must not hide the next.
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"", 0, KEY_READ, &key);
    EXPECT_EQ(opened, c.expected);
    if (opened != kOk || c.expected != kOk) {
      if (key != nullptr) RegCloseKey(key);
      continue;
    }
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyW(key, u"", &same), kOk);
    DWORD subkeys = 0;
    EXPECT_EQ(RegQueryInfoKeyW(same, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              kOk);
    EXPECT_EQ(subkeys, 2u);
    RegCloseKey(same);
    RegCloseKey(key);
  }
}

// The user's hive file of a root.
std::string UserHive(const std::string& root)
{
  for (const auto& e : fs::directory_iterator(root + "/registry")) {
    if (e.path().filename().string().rfind("user-", 0) == 0 && e.path().extension() == ".hive") return e.path();
  }
  return {};
}

std::vector<char> ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A save meets a fault at each of its steps: the data write, the flush of the new file, the rename, the flush
// of the folder. Up to the rename the old hive stays and the save fails; after it the new one is in place and the
// save succeeds, its folder's flush told as the process's store fault; both read whole.
TEST_F(RegistryTest, HiveSavesMeetingAFaultLeaveAWholeHive)
{
  struct Case {
    const char* step;
    bool newAfterwards;  // whether the new value is in place once the step has met its fault
  };
  const Case cases[] = {{"data write", false}, {"flush of the new file", false}, {"rename", false},
                        {"flush of the folder", true}};
  DWORD round = 0;
  for (DWORD step = 0; step < std::size(cases); ++step) {
    SCOPED_TRACE(cases[step].step);
    for (const DWORD kind : {PLAT_WRITE_FAULT_FAIL, PLAT_WRITE_FAULT_KILL}) {
      SCOPED_TRACE(kind == PLAT_WRITE_FAULT_KILL ? "kill" : "fail");
      const DWORD before = ++round * 2;
      const DWORD after = before + 1;
      ASSERT_EQ(RegSetValueExW(key_, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before), 4), kOk);
      if (kind == PLAT_WRITE_FAULT_FAIL) {
        (void)plat_TakeFirstStoreFault(nullptr, 0);
        plat_InjectFileWriteFault(kind, step, ERROR_DISK_FULL);
        // A change in place is kept and the call succeeds; the folder's flush is told as the process's fault.
        EXPECT_EQ(RegSetValueExW(key_, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&after), 4),
                  cases[step].newAfterwards ? kOk : Code(ERROR_CANTWRITE));
        plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
        char file[4096] = {};
        EXPECT_EQ(plat_TakeFirstStoreFault(file, sizeof file),
                  cases[step].newAfterwards ? ERROR_IO_DEVICE : ERROR_CANTWRITE);
        EXPECT_EQ(std::string(file), UserHive(root_));
      } else {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          plat_InjectFileWriteFault(kind, step, 40);  // a data write dies after 40 bytes
          (void)RegSetValueExW(key_, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&after), 4);
          _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      }
      DWORD read = 0;
      DWORD bytes = sizeof read;
      ASSERT_EQ(RegQueryValueExW(key_, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &bytes), kOk);
      EXPECT_EQ(read, cases[step].newAfterwards ? after : before);
    }
  }
}

TEST_F(RegistryTest, StoreFaultNamesTheDamagedHiveAndLeavesIt)
{
  const std::string hive = UserHive(root_);
  ASSERT_FALSE(hive.empty());
  std::vector<char> damaged = ReadAll(hive);
  damaged[damaged.size() / 2] ^= 0x40;
  damaged[16] ^= 0x01;  // the change counter too, so that this process reads the file again
  {
    std::ofstream out(hive, std::ios::binary | std::ios::trunc);
    out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
  }
  const DWORD v = 7;
  EXPECT_EQ(RegSetValueExW(key_, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), Code(ERROR_BADDB));
  char file[4096] = {};
  EXPECT_EQ(plat_GetStoreFault(file, sizeof file), ERROR_BADDB);
  EXPECT_EQ(std::string(file), hive);
  EXPECT_EQ(ReadAll(hive), damaged);
  // A cut path still ends in a terminator.
  char shortPath[8];
  std::memset(shortPath, 'x', sizeof shortPath);
  EXPECT_EQ(plat_GetStoreFault(shortPath, sizeof shortPath), ERROR_BADDB);
  EXPECT_EQ(shortPath[7], 0);
  // A call that goes well clears it.
  HKEY machine = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Nothing", 0, KEY_READ, &machine), Code(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(plat_GetStoreFault(file, sizeof file), 0u);
  EXPECT_EQ(file[0], 0);
}

// Reading creates no hive or lock file, and takes the lock shared: readers never wait for each other.
TEST_F(RegistryTest, ReadersMakeNoFilesAndShareTheLock)
{
  const std::string fresh = root_ + "-fresh";
  ASSERT_TRUE(plat_SetRoot(fresh.c_str()));
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Mirel", 0, KEY_READ, &h), Code(ERROR_FILE_NOT_FOUND));
  DWORD bytes = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Mirel", u"v", RRF_RT_ANY, nullptr, nullptr, &bytes),
            Code(ERROR_FILE_NOT_FOUND));
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(fresh, ec)) {
    EXPECT_TRUE(e.is_directory()) << e.path();
  }
  fs::remove_all(fresh, ec);
  ASSERT_TRUE(plat_SetRoot(root_.c_str()));

  const DWORD v = 42;
  ASSERT_EQ(RegSetValueExW(key_, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), kOk);
  const int lock = open((UserHive(root_) + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_SH), 0);
  // Another reader in a child; the alarm ends a child that would wait for the lock forever.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);
    DWORD read = 0;
    DWORD size = sizeof read;
    const LONG rc = RegQueryValueExW(key_, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
    _exit(rc == kOk && read == v ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(lock);
}

TEST_F(RegistryTest, AnsiFormsConvertStrings)
{
  const platformtest::WesternSystem western;  // the Western code page's bytes
  const char text[] = "caf\xE9";  // e acute in code page 1252
  ASSERT_EQ(RegSetValueExA(key_, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), kOk);
  WCHAR wide[8] = {};
  DWORD size = sizeof wide;
  ASSERT_EQ(RegQueryValueExW(key_, u"name", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size), kOk);
  EXPECT_EQ(std::u16string(wide), u"caf\u00E9");
  EXPECT_EQ(size, 10u);
  char narrow[8] = {};
  size = 0;
  ASSERT_EQ(RegQueryValueExA(key_, "NAME", nullptr, nullptr, nullptr, &size), kOk);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(RegQueryValueExA(key_, "NAME", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size), kOk);
  EXPECT_STREQ(narrow, text);
}

TEST_F(RegistryTest, GetValueFiltersTypesAndTerminatesStrings)
{
  const WCHAR unterminated[] = {u'a', u'b'};
  ASSERT_EQ(RegSetValueExW(key_, u"s", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), sizeof unterminated),
            kOk);
  WCHAR out[4] = {u'x', u'x', u'x', u'x'};
  DWORD size = 0;
  ASSERT_EQ(RegGetValueW(key_, nullptr, u"s", RRF_RT_REG_SZ, nullptr, nullptr, &size), kOk);
  EXPECT_EQ(size, 6u);
  size = sizeof out;
  ASSERT_EQ(RegGetValueW(key_, nullptr, u"s", RRF_RT_REG_SZ, nullptr, out, &size), kOk);
  EXPECT_EQ(std::u16string(out), u"ab");
  size = sizeof out;
  EXPECT_EQ(RegGetValueW(key_, nullptr, u"s", RRF_RT_DWORD, nullptr, out, &size), Code(ERROR_UNSUPPORTED_TYPE));
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", u"s", RRF_RT_ANY, nullptr, nullptr, &size), kOk);
}

TEST_F(RegistryTest, CurrentUserIsTheUsersHiveOfThatUser)
{
  WCHAR user[UNLEN + 1];
  DWORD chars = UNLEN + 1;
  ASSERT_TRUE(GetUserNameW(user, &chars));
  const std::u16string path = std::u16string(user) + u"\\Software\\Mirel\\Test";
  HKEY viaUsers = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, path.c_str(), 0, KEY_ALL_ACCESS, &viaUsers), kOk);
  const DWORD v = 5;
  ASSERT_EQ(RegSetValueExW(viaUsers, u"shared", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), kOk);
  RegCloseKey(viaUsers);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key_, u"shared", nullptr, nullptr, nullptr, &size), kOk);
  // The machine's hive is another tree.
  HKEY machine = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Mirel\\Test", 0, KEY_READ, &machine),
            Code(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, ThreadsAndProcessesShareTheHive)
{
  constexpr int kWriters = 4;
  constexpr int kValuesEach = 40;
  auto writeValues = [](const char* prefix, int writer) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, KEY_WRITE, &h) != kOk) return false;
    bool ok = true;
    for (int i = 0; i < kValuesEach; ++i) {
      const std::string name = std::string(prefix) + std::to_string(writer) + "-" + std::to_string(i);
      const DWORD v = static_cast<DWORD>(i);
      ok = ok && RegSetValueExA(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == kOk;
    }
    RegCloseKey(h);
    return ok;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child writes its own values while the parent's threads write theirs; only a lost update would lose one.
    _exit(writeValues("process", 0) ? 0 : 1);
  }
  std::vector<std::thread> threads;
  std::vector<int> results(kWriters, 0);
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] { results[t] = writeValues("thread", t) ? 1 : 0; });
  }
  for (auto& t : threads) t.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int r : results) EXPECT_EQ(r, 1);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            kOk);
  EXPECT_EQ(values, static_cast<DWORD>((kWriters + 1) * kValuesEach));
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key_, "process0-39", nullptr, nullptr, nullptr, &size), kOk);
}

// A transaction: its keys see its changes, nobody else does until the commit, which stores them in one save;
// a rollback, or closing the last handle of a transaction left open, drops them. Its keys answer "not active" once
// it has ended, and each end is answered once.
TEST_F(RegistryTest, TransactionsCommitWholeOrNothing)
{
  const DWORD one = 1, two = 2;
  ASSERT_EQ(RegSetValueExW(key_, u"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one), kOk);
  auto query = [](HKEY key, LPCWSTR name) {
    DWORD value = 0, size = sizeof value;
    return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == kOk
               ? static_cast<LONG>(value)
               : -1;
  };
  for (const char* end : {"commit", "rollback", "close"}) {
    SCOPED_TRACE(end);
    HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    ASSERT_NE(transaction, INVALID_HANDLE_VALUE);
    HKEY inside = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyTransactedW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test\\New", 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &inside, &disposition, transaction, nullptr),
              kOk);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(RegSetValueExW(inside, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two), kOk);
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, KEY_ALL_ACCESS, &parent,
                                    transaction, nullptr),
              kOk);
    EXPECT_EQ(RegDeleteValueW(parent, u"Kept"), kOk);
    EXPECT_EQ(query(inside, u"Value"), 2) << "the transaction reads its own change";
    EXPECT_EQ(query(parent, u"Kept"), -1);
    // Outside it: the hive as committed, and a change made beside the transaction stays after its end.
    HKEY outside = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key_, u"New", 0, KEY_READ, &outside), Code(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(query(key_, u"Kept"), 1);
    const DWORD beside = 7;
    ASSERT_EQ(RegSetValueExW(key_, u"Beside", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&beside), sizeof beside),
              kOk);
    // A second transaction of the process on the hive meets the first.
    HANDLE second = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &other, second, nullptr),
              Code(ERROR_TRANSACTIONAL_CONFLICT));
    EXPECT_TRUE(CloseHandle(second));

    const std::string how = end;
    if (how == "commit") {
      EXPECT_TRUE(CommitTransaction(transaction));
      SetLastError(0);
      EXPECT_FALSE(RollbackTransaction(transaction));
      EXPECT_EQ(GetLastError(), ERROR_TRANSACTION_ALREADY_COMMITTED);
    } else if (how == "rollback") {
      EXPECT_TRUE(RollbackTransaction(transaction));
      SetLastError(0);
      EXPECT_FALSE(CommitTransaction(transaction));
      EXPECT_EQ(GetLastError(), ERROR_TRANSACTION_ALREADY_ABORTED);
    }
    EXPECT_TRUE(CloseHandle(transaction));
    EXPECT_EQ(query(inside, u"Value"), -1);
    EXPECT_EQ(RegSetValueExW(inside, u"Late", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two),
              Code(ERROR_TRANSACTION_NOT_ACTIVE));
    RegCloseKey(inside);
    RegCloseKey(parent);
    RereadFromDisk();
    const bool committed = how == "commit";
    EXPECT_EQ(RegOpenKeyExW(key_, u"New", 0, KEY_READ, &outside), committed ? kOk : Code(ERROR_FILE_NOT_FOUND));
    if (outside != nullptr) {
      EXPECT_EQ(query(outside, u"Value"), 2);
      RegCloseKey(outside);
      outside = nullptr;
      ASSERT_EQ(RegDeleteKeyW(key_, u"New"), kOk);
    }
    EXPECT_EQ(query(key_, u"Kept"), committed ? -1 : 1);
    EXPECT_EQ(query(key_, u"Beside"), 7);
    ASSERT_EQ(RegSetValueExW(key_, u"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one), kOk);
  }
  // A transacted deletion takes a key without subkeys; RegDeleteKeyExW on a transacted key is no part of it.
  HKEY made = nullptr;
  ASSERT_EQ(RegCreateKeyExW(key_, u"Gone\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr), kOk);
  RegCloseKey(made);
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyTransactedW(key_, u"Gone", 0, KEY_ALL_ACCESS, &parent, transaction, nullptr), kOk);
  EXPECT_EQ(RegDeleteKeyTransactedW(key_, u"Gone", 0, 0, transaction, nullptr), Code(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyTransactedW(parent, u"Leaf", 0, 0, transaction, nullptr), kOk);
  EXPECT_EQ(RegOpenKeyExW(key_, u"Gone\\Leaf", 0, KEY_READ, &made), kOk) << "not before the commit";
  RegCloseKey(made);
  EXPECT_TRUE(CommitTransaction(transaction));
  EXPECT_EQ(RegOpenKeyExW(key_, u"Gone\\Leaf", 0, KEY_READ, &made), Code(ERROR_FILE_NOT_FOUND));
  RegCloseKey(parent);
  EXPECT_TRUE(CloseHandle(transaction));
  // Handles that are no transaction, and reserved arguments.
  EXPECT_EQ(RegOpenKeyTransactedW(key_, nullptr, 0, KEY_READ, &made, key_, nullptr), Code(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(CommitTransaction(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  GUID unit{};
  EXPECT_EQ(CreateTransaction(nullptr, &unit, 0, 0, 0, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Another process's call on the hive waits for the end of a transaction that holds it, and then sees all of it.
TEST_F(RegistryTest, AnotherProcessWaitsForATransactionAndSeesItWhole)
{
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(4);
    // The parent's transaction holds the hive now: this read waits for its commit and sees both values.
    HKEY key = nullptr;
    DWORD a = 0, b = 0, size = sizeof a;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, KEY_READ, &key) != kOk) _exit(3);
    const bool hasA = RegQueryValueExW(key, u"First", nullptr, nullptr, reinterpret_cast<BYTE*>(&a), &size) == kOk;
    size = sizeof b;
    const bool hasB = RegQueryValueExW(key, u"Second", nullptr, nullptr, reinterpret_cast<BYTE*>(&b), &size) == kOk;
    _exit(hasA && hasB ? 0 : (!hasA && !hasB ? 1 : 2));
  }
  close(go[0]);
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  HKEY inside = nullptr;
  ASSERT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\Mirel\\Test", 0, KEY_ALL_ACCESS, &inside,
                                  transaction, nullptr),
            kOk);
  const DWORD first = 1, second = 2;
  ASSERT_EQ(RegSetValueExW(inside, u"First", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&first), sizeof first), kOk);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  Sleep(50);  // the child's read is waiting for the hive
  ASSERT_EQ(RegSetValueExW(inside, u"Second", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&second), sizeof second),
            kOk);
  EXPECT_TRUE(CommitTransaction(transaction));
  RegCloseKey(inside);
  EXPECT_TRUE(CloseHandle(transaction));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it read before the commit; 2: half of the transaction";
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
