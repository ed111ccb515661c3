// Modules: LoadLibrary and its kin over dlopen, use counts, the module entry, data-file loads, module paths.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win/error.h"
#include "win/layer.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/text.h"

#include "module_ordinals.h"
#include "utf8.h"

// The path and text services live in other units of the layer; while they are absent, paths are host paths
// and ANSI names are UTF-8.
#pragma weak plat_MapPath
#pragma weak plat_UnmapPath
#pragma weak MultiByteToWideChar

namespace {

// Largest resource file or module read for its resources; anything bigger is not ours.
constexpr std::uintmax_t kMaxModuleFileBytes = 256u * 1024u * 1024u;
constexpr DWORD kMaxHostPath = 4096;
constexpr char kEmbeddedSection[] = ".mirel.rsrc";
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32";

// A module's resource container: a resource file mapped read-only (only the pages a lookup touches are ever
// read, and a process loading it twice shares the cache's pages), or the bytes copied out of a shared object's
// section. Never resized once filled, so pointers into it stay valid while the module is loaded.
class ContainerBytes {
 public:
  ContainerBytes() = default;
  ContainerBytes(const ContainerBytes&) = delete;
  ContainerBytes& operator=(const ContainerBytes&) = delete;
  ContainerBytes(ContainerBytes&& other) noexcept { *this = std::move(other); }
  ContainerBytes& operator=(ContainerBytes&& other) noexcept
  {
    if (this != &other) {
      Clear();
      copy_ = std::move(other.copy_);
      map_ = std::exchange(other.map_, nullptr);
      mapSize_ = std::exchange(other.mapSize_, 0);
    }
    return *this;
  }
  ~ContainerBytes() { Clear(); }

  void Clear()
  {
    if (map_ != nullptr) munmap(map_, mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
    copy_.clear();
  }
  // Maps `size` bytes of the open file; false (and empty) when the system refuses.
  bool Map(int fd, std::size_t size)
  {
    Clear();
    if (size == 0) return false;
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return false;
    map_ = at;
    mapSize_ = size;
    return true;
  }
  void Take(std::vector<BYTE>&& bytes)
  {
    Clear();
    copy_ = std::move(bytes);
  }
  [[nodiscard]] const BYTE* data() const { return map_ != nullptr ? static_cast<const BYTE*>(map_) : copy_.data(); }
  [[nodiscard]] std::size_t size() const { return map_ != nullptr ? mapSize_ : copy_.size(); }
  [[nodiscard]] bool empty() const { return size() == 0; }

 private:
  std::vector<BYTE> copy_;
  void* map_ = nullptr;
  std::size_t mapSize_ = 0;
};

struct Module {
  std::string hostPath;         // canonical
  void* dl = nullptr;           // null for a data-file load
  unsigned uses = 0;
  DllEntryProc entry = nullptr;
  bool isProgram = false;
  bool resourcesRead = false;
  ContainerBytes resources;
  bool pinned = false;          // GET_MODULE_HANDLE_EX_FLAG_PIN: never unloaded
  bool ordinalsRead = false;
  std::vector<ModuleOrdinal> ordinals;
};

// The loader lock: recursive, because a module entry may load or query modules, as on Windows.
std::recursive_mutex g_loaderLock;
std::vector<std::unique_ptr<Module>> g_modules;
Module* g_program = nullptr;

std::string ToUtf8(const char16_t* text)
{
  return utf_ToUtf8Lenient(text);
}

std::u16string ToUtf16(const std::string& text)
{
  return utf_ToUtf16Lenient(text);
}

bool IsFile(const std::string& path)
{
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool EndsWithDll(const std::string& name)
{
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".dll";
}

std::string Lower(std::string s)
{
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The file itself, else a file of its folder whose name differs only in case (module names are not
// case-sensitive on Windows); empty when none.
std::string FileAnyCase(const std::string& path)
{
  if (IsFile(path)) return path;
  const std::filesystem::path p(path);
  const std::string wanted = Lower(p.filename().string());
  std::error_code ec;
  const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) == wanted && IsFile(it->path().string())) return it->path().string();
  }
  return {};
}

// The file, else the ".so" twin of a ".dll" name; empty when neither exists.
std::string ExistingFile(const std::string& path)
{
  if (std::string f = FileAnyCase(path); !f.empty()) return f;
  if (EndsWithDll(path)) return FileAnyCase(path.substr(0, path.size() - 4) + ".so");
  return {};
}

// The host path of a Windows path through the path service, empty when it does not map.
std::string MapWindowsPath(const std::u16string& windowsPath)
{
  if (&plat_MapPath == nullptr) return {};
  std::vector<char> host(kMaxHostPath);
  if (!plat_MapPath(windowsPath.c_str(), host.data(), static_cast<DWORD>(host.size()))) return {};
  return std::string(host.data());
}

bool IsBareName(const std::u16string& name)
{
  return name.find_first_of(u"\\/:") == std::u16string::npos;
}

// Resolves a module name to an existing host file, empty when none; see module.h for the search order. Code is
// never looked for in the working folder: a file planted there would run in the driver's place.
std::string ResolveModuleFile(const std::u16string& name, bool data)
{
  if (IsBareName(name)) {
    // A name without an extension means a ".dll", as on Windows.
    const std::string utf8 = ToUtf8(name.c_str()) + (name.find(u'.') == std::u16string::npos ? ".dll" : "");
    if (const char* env = std::getenv("MIREL_DRIVER_DIR"); env != nullptr && *env != '\0') {
      if (std::string f = ExistingFile(std::string(env) + "/" + utf8); !f.empty()) return f;
    }
    if (std::string mapped = MapWindowsPath(std::u16string(kDriverFolder) + u"\\" + name); !mapped.empty()) {
      if (std::string f = ExistingFile(mapped); !f.empty()) return f;
    }
    if (std::string mapped = MapWindowsPath(std::u16string(kSystemFolder) + u"\\" + name); !mapped.empty()) {
      if (std::string f = ExistingFile(mapped); !f.empty()) return f;
    }
    return data ? ExistingFile(utf8) : std::string();
  }
  if (name[0] == u'/') return ExistingFile(ToUtf8(name.c_str()));
  if (std::string mapped = MapWindowsPath(name); !mapped.empty()) {
    if (std::string f = ExistingFile(mapped); !f.empty()) return f;
  }
  // A rooted path without a drive is the host path that GetModuleFileNameW answers for an unmapped module.
  if (name[0] == u'\\' && (name.size() < 2 || name[1] != u'\\')) {
    std::string host = ToUtf8(name.c_str());
    std::replace(host.begin(), host.end(), '\\', '/');
    return ExistingFile(host);
  }
  return {};
}

std::string Canonical(const std::string& path)
{
  std::error_code ec;
  std::filesystem::path p = std::filesystem::canonical(path, ec);
  return ec ? path : p.string();
}

// The canonical path of a module file named again. A driver loads its resource file by the same path over and
// over: the path's canonical form is kept with the identity of the file it led to, and a later call that finds
// the same file there (one stat) takes it instead of walking every folder of the path again. A path that now
// leads elsewhere (a link changed, the file replaced) is resolved afresh.
std::string CanonicalModulePath(const std::string& file)
{
  struct Known {
    std::string canonical;
    dev_t dev;
    ino_t ino;
  };
  static std::mutex lock;
  static auto* known = new std::map<std::string, Known>();
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return Canonical(file);
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = known->find(file);
    if (it != known->end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino) return it->second.canonical;
  }
  std::string canonical = Canonical(file);
  std::lock_guard<std::mutex> guard(lock);
  (*known)[file] = Known{canonical, st.st_dev, st.st_ino};
  return canonical;
}

// Reads parts of a file with every offset checked against its size.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : in_(path, std::ios::binary)
  {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    ok_ = in_.good() && !ec;
    size_ = ok_ ? size : 0;
  }
  bool Ok() const { return ok_; }
  std::uint64_t Size() const { return size_; }

  [[nodiscard]] bool Read(std::uint64_t offset, void* into, std::uint64_t count)
  {
    if (!ok_ || offset > size_ || size_ - offset < count) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(in_.gcount()) == count;
  }
  template <typename T>
  [[nodiscard]] bool Read(std::uint64_t offset, T& value)
  {
    return Read(offset, &value, sizeof(T));
  }
  [[nodiscard]] bool ReadBytes(std::uint64_t offset, std::uint64_t count, std::vector<BYTE>& bytes)
  {
    if (count > kMaxModuleFileBytes) return false;
    bytes.resize(static_cast<std::size_t>(count));
    return Read(offset, bytes.data(), count);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  bool ok_ = false;
};

// The first bytes of a file (fewer when it is shorter).
std::vector<BYTE> ReadHead(const std::string& path, std::size_t count)
{
  std::vector<BYTE> head(count);
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

// The bytes of the named section of an ELF file (either class), empty when absent or malformed. Only the
// header, the section table, the section names and the section itself are read.
template <typename Ehdr, typename Shdr>
std::vector<BYTE> ElfSection(FileReader& file, const char* wanted)
{
  Ehdr eh{};
  if (!file.Read(0, eh)) return {};
  if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return {};
  Shdr namesHeader{};
  if (!file.Read(eh.e_shoff + static_cast<std::uint64_t>(eh.e_shstrndx) * sizeof(Shdr), namesHeader)) return {};
  std::vector<BYTE> names;
  if (!file.ReadBytes(namesHeader.sh_offset, namesHeader.sh_size, names)) return {};
  const std::size_t wantedLength = std::strlen(wanted);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Shdr sh{};
    if (!file.Read(eh.e_shoff + static_cast<std::uint64_t>(i) * sizeof(Shdr), sh)) return {};
    if (sh.sh_name >= names.size() || names.size() - sh.sh_name < wantedLength + 1) continue;
    if (std::memcmp(names.data() + sh.sh_name, wanted, wantedLength + 1) != 0) continue;
    std::vector<BYTE> section;
    if (sh.sh_type == SHT_NOBITS || !file.ReadBytes(sh.sh_offset, sh.sh_size, section)) return {};
    return section;
  }
  return {};
}

bool IsElf(const std::vector<BYTE>& head)
{
  return head.size() >= EI_NIDENT && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0;
}

// A section of an ELF file of either class (little-endian only, as the sections' contents are).
std::vector<BYTE> ElfSectionOfClass(FileReader& file, const std::vector<BYTE>& head, const char* wanted)
{
  if (head[EI_DATA] == ELFDATA2LSB && head[EI_CLASS] == ELFCLASS64) return ElfSection<Elf64_Ehdr, Elf64_Shdr>(file, wanted);
  if (head[EI_DATA] == ELFDATA2LSB && head[EI_CLASS] == ELFCLASS32) return ElfSection<Elf32_Ehdr, Elf32_Shdr>(file, wanted);
  return {};
}

bool IsContainer(const std::vector<BYTE>& head)
{
  return head.size() >= sizeof(XRS_MAGIC) && std::memcmp(head.data(), XRS_MAGIC, sizeof(XRS_MAGIC)) == 0;
}

enum class FileKind { Unreadable, Container, SharedObject, Other };

// The container of a module file: the file itself, or the embedded section of a shared object (little-endian
// only, as the container is). The container is empty when the file has none; it is not checked here.
FileKind ReadContainer(const std::string& path, ContainerBytes& container)
{
  container.Clear();
  FileReader file(path);
  if (!file.Ok()) return FileKind::Unreadable;
  std::vector<BYTE> head;
  if (!file.ReadBytes(0, std::min<std::uint64_t>(file.Size(), EI_NIDENT), head)) return FileKind::Unreadable;
  if (IsContainer(head)) {
    if (file.Size() > kMaxModuleFileBytes) return FileKind::Unreadable;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileKind::Unreadable;
    struct stat st {};
    const bool mapped = fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == file.Size() &&
                        container.Map(fd, static_cast<std::size_t>(file.Size()));
    close(fd);
    if (mapped) return FileKind::Container;
    // A file the system will not map (a pipe, a special file system) is read instead.
    std::vector<BYTE> bytes;
    if (!file.ReadBytes(0, file.Size(), bytes)) return FileKind::Unreadable;
    container.Take(std::move(bytes));
    return FileKind::Container;
  }
  if (!IsElf(head)) return FileKind::Other;
  container.Take(ElfSectionOfClass(file, head, kEmbeddedSection));
  return FileKind::SharedObject;
}

// The bytes of a named section of a module file, empty when the file has none or cannot be read.
std::vector<BYTE> ModuleSection(const std::string& path, const char* wanted)
{
  FileReader file(path);
  std::vector<BYTE> head;
  if (!file.Ok() || !file.ReadBytes(0, std::min<std::uint64_t>(file.Size(), EI_NIDENT), head) || !IsElf(head)) {
    return {};
  }
  return ElfSectionOfClass(file, head, wanted);
}

bool SoundContainer(const ContainerBytes& container)
{
  return !container.empty() && plat_CheckResourceContainer(container.data(), static_cast<DWORD>(container.size()));
}

// Reads a module's resources once; a broken embedded container leaves the module without resources.
void ReadResources(Module& m)
{
  if (m.resourcesRead) return;
  m.resourcesRead = true;
  ContainerBytes container;
  ReadContainer(m.hostPath, container);
  if (SoundContainer(container)) m.resources = std::move(container);
}

// Reads a code module's ordinal table once; a void table leaves the module without ordinals.
void ReadOrdinals(Module& m)
{
  if (m.ordinalsRead) return;
  m.ordinalsRead = true;
  const std::vector<BYTE> section = ModuleSection(m.hostPath, kModuleOrdinalSection);
  (void)mod_ParseOrdinalTable(section.data(), section.size(), &m.ordinals);
}

struct EntrySearch {
  ElfW(Addr) base;
  ElfW(Addr) entry;
  bool found;
};

// The module's entry: e_entry of the ELF header that the first loadable segment maps at the load base.
DllEntryProc FindEntry(void* dl)
{
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  EntrySearch search{map->l_addr, 0, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<EntrySearch*>(data);
        if (info->dlpi_addr != s->base) return 0;
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_LOAD && ph.p_offset == 0) {
            ElfW(Ehdr) eh{};
            std::memcpy(&eh, reinterpret_cast<const void*>(info->dlpi_addr + ph.p_vaddr), sizeof(eh));
            s->entry = eh.e_entry;
            s->found = true;
            return 1;
          }
        }
        return 0;
      },
      &search);
  if (!search.found || search.entry == 0) return nullptr;
  return reinterpret_cast<DllEntryProc>(search.base + search.entry);
}

// The module loaded from the file: a code load takes only a code module; a data load prefers one too, as
// Windows hands back a module already loaded for a data-file request.
Module* FindLoaded(const std::string& hostPath, bool wantCode)
{
  Module* data = nullptr;
  for (auto& m : g_modules) {
    if (m->hostPath != hostPath || m->isProgram) continue;
    if (m->dl != nullptr) return m.get();
    if (data == nullptr) data = m.get();
  }
  return wantCode ? nullptr : data;
}

Module* ProgramModule()
{
  if (g_program == nullptr) {
    auto m = std::make_unique<Module>();
    m->hostPath = Canonical("/proc/self/exe");
    m->dl = dlopen(nullptr, RTLD_NOW);
    m->isProgram = true;
    m->uses = 1;
    g_program = m.get();
    g_modules.push_back(std::move(m));
  }
  return g_program;
}

// The live module behind a handle; null module is the program. Null for a handle that is not one.
Module* FromHandle(HMODULE handle)
{
  if (handle == nullptr) return ProgramModule();
  for (auto& m : g_modules) {
    if (reinterpret_cast<HMODULE>(m.get()) == handle) return m.get();
  }
  return nullptr;
}

HMODULE ToHandle(Module* m)
{
  return reinterpret_cast<HMODULE>(m);
}

// The code module (the program included) whose loaded image holds the address; null when none of ours does.
Module* ModuleAt(const void* address)
{
  Dl_info info{};
  link_map* holder = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder == nullptr) {
    return nullptr;
  }
  ProgramModule();
  for (auto& m : g_modules) {
    link_map* map = nullptr;
    if (m->dl != nullptr && dlinfo(m->dl, RTLD_DI_LINKMAP, &map) == 0 && map == holder) return m.get();
  }
  return nullptr;
}

void Forget(Module* m)
{
  g_modules.erase(std::remove_if(g_modules.begin(), g_modules.end(), [m](auto& p) { return p.get() == m; }),
                  g_modules.end());
}

HMODULE LoadDataModule(const std::string& hostPath)
{
  if (Module* loaded = FindLoaded(hostPath, false)) {
    ++loaded->uses;
    return ToHandle(loaded);
  }
  ContainerBytes container;
  const FileKind kind = ReadContainer(hostPath, container);
  if (kind == FileKind::Unreadable) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A resource file must be sound; a shared object with a broken section merely has no resources.
  const bool sound = SoundContainer(container);
  if (kind == FileKind::Other || (kind == FileKind::Container && !sound)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto m = std::make_unique<Module>();
  m->hostPath = hostPath;
  m->uses = 1;
  m->resourcesRead = true;
  if (sound) m->resources = std::move(container);
  Module* raw = m.get();
  g_modules.push_back(std::move(m));
  return ToHandle(raw);
}

HMODULE LoadCodeModule(const std::string& hostPath)
{
  if (Module* loaded = FindLoaded(hostPath, true)) {
    ++loaded->uses;
    return ToHandle(loaded);
  }
  void* dl = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    SetLastError(!IsElf(ReadHead(hostPath, EI_NIDENT)) ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto m = std::make_unique<Module>();
  m->hostPath = hostPath;
  m->dl = dl;
  m->uses = 1;
  m->entry = FindEntry(dl);
  Module* raw = m.get();
  g_modules.push_back(std::move(m));
  if (raw->entry != nullptr && !raw->entry(ToHandle(raw), DLL_PROCESS_ATTACH, nullptr)) {
    // As Windows does: a refused attach is followed by the detach, then the module goes away.
    raw->entry(ToHandle(raw), DLL_PROCESS_DETACH, nullptr);
    Forget(raw);
    dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return ToHandle(raw);
}

// Copies a path with the documented truncation; `T` is the character type of the caller's buffer.
template <typename T, typename S>
DWORD CopyPath(const S& path, T* buffer, DWORD capacity)
{
  if (buffer == nullptr && capacity != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (capacity == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= capacity) {
    std::copy_n(path.begin(), capacity - 1, buffer);
    buffer[capacity - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return capacity;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

std::u16string WindowsPathOf(const Module& m)
{
  if (&plat_UnmapPath != nullptr) {
    std::vector<WCHAR> path(kMaxHostPath);
    if (plat_UnmapPath(m.hostPath.c_str(), path.data(), static_cast<DWORD>(path.size()))) {
      return std::u16string(path.data());
    }
  }
  std::string host = m.hostPath;
  std::replace(host.begin(), host.end(), '/', '\\');
  return ToUtf16(host);
}

std::string FileNameLower(const std::string& path)
{
  std::string name = Lower(path.substr(path.find_last_of("/\\") + 1));
  if (EndsWithDll(name)) name = name.substr(0, name.size() - 4) + ".so";
  return name;
}

}  // namespace

WINBASEAPI HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags)
{
  if (name == nullptr || *name == 0 || reserved != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  constexpr DWORD kDataFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                               LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
  const std::string file = ResolveModuleFile(name, (flags & kDataFlags) != 0);
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::string hostPath = CanonicalModulePath(file);
  std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
  // A resource container never runs, whatever the flags say.
  if ((flags & kDataFlags) != 0 || IsContainer(ReadHead(hostPath, sizeof(XRS_MAGIC)))) {
    return LoadDataModule(hostPath);
  }
  return LoadCodeModule(hostPath);
}

WINBASEAPI HMODULE LoadLibraryW(LPCWSTR name)
{
  return LoadLibraryExW(name, nullptr, 0);
}

WINBASEAPI HMODULE LoadLibraryExA(LPCSTR name, HANDLE reserved, DWORD flags)
{
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string wide = ToUtf16(name);
  if (&MultiByteToWideChar != nullptr) {
    const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (n <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::vector<WCHAR> converted(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, converted.data(), n) != n) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    wide.assign(converted.data());
  }
  return LoadLibraryExW(wide.c_str(), reserved, flags);
}

WINBASEAPI HMODULE LoadLibraryA(LPCSTR name)
{
  return LoadLibraryExA(name, nullptr, 0);
}

WINBASEAPI BOOL FreeLibrary(HMODULE module)
{
  std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
  Module* m = FromHandle(module);
  if (module == nullptr || m == nullptr || m->isProgram) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->pinned || --m->uses > 0) return TRUE;
  if (m->entry != nullptr) m->entry(module, DLL_PROCESS_DETACH, nullptr);
  void* dl = m->dl;
  Forget(m);
  if (dl != nullptr) dlclose(dl);
  return TRUE;
}

WINBASEAPI FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
  std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
  Module* m = FromHandle(module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (name == nullptr || m->dl == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // An ordinal (a number below 0x10000 in the pointer) names the export its module's ordinal table gives it.
  if (IS_INTRESOURCE(name)) {
    ReadOrdinals(*m);
    name = mod_FindOrdinal(m->ordinals, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    if (name == nullptr) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  void* sym = dlsym(m->dl, name);
  if (sym == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

WINBASEAPI DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD capacity)
{
  std::u16string windowsPath;
  {
    std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
    Module* m = FromHandle(module);
    if (m == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    windowsPath = WindowsPathOf(*m);
  }
  return CopyPath(windowsPath, path, capacity);
}

WINBASEAPI DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD capacity)
{
  std::string windowsPath;
  {
    std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
    Module* m = FromHandle(module);
    if (m == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    windowsPath = ToUtf8(WindowsPathOf(*m).c_str());
  }
  return CopyPath(windowsPath, path, capacity);
}

WINBASEAPI HMODULE GetModuleHandleW(LPCWSTR name)
{
  std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
  if (name == nullptr) return ToHandle(ProgramModule());
  // A bare name matches a loaded module's file name (".dll" standing for ".so"); a path matches its file.
  const std::u16string wanted(name);
  const std::string resolved =
      IsBareName(wanted) ? std::string() : CanonicalModulePath(ResolveModuleFile(wanted, true));
  const std::string wantedName =
      FileNameLower(ToUtf8(name) + (IsBareName(wanted) && wanted.find(u'.') == std::u16string::npos ? ".dll" : ""));
  for (auto& m : g_modules) {
    if (m->isProgram) continue;
    if (resolved.empty() ? FileNameLower(m->hostPath) == wantedName : m->hostPath == resolved) {
      return ToHandle(m.get());
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

WINBASEAPI BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module)
{
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
  Module* m = nullptr;
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0) {
    m = name != nullptr ? ModuleAt(name) : nullptr;
  } else {
    const HMODULE named = GetModuleHandleW(name);
    m = named != nullptr ? FromHandle(named) : nullptr;
  }
  if (m == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!m->isProgram) {
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0) m->pinned = true;
    else if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0) ++m->uses;
  }
  *module = ToHandle(m);
  return TRUE;
}

WINBASEAPI BOOL DisableThreadLibraryCalls(HMODULE module)
{
  // No thread notifications are ever sent, so there is nothing to turn off.
  return TRUE;
}

WINBASEAPI const BYTE* plat_GetModuleResources(HMODULE module, DWORD* size)
{
  std::lock_guard<std::recursive_mutex> guard(g_loaderLock);
  Module* m = FromHandle(module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ReadResources(*m);
  if (m->resources.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<DWORD>(m->resources.size());
  return m->resources.data();
}

// Activation contexts: the common controls of this system have one version, so a context changes nothing.
namespace {
int g_activationContext;
}

WINBASEAPI HANDLE CreateActCtxW(const ACTCTXW* context)
{
  if (context == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return &g_activationContext;
}

WINBASEAPI void ReleaseActCtx(HANDLE context) {}

WINBASEAPI BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie)
{
  if (cookie != nullptr) *cookie = 1;
  return TRUE;
}

WINBASEAPI BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie)
{
  return TRUE;
}
