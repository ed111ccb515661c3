// The root folder of the machine's state.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "layer_root.h"
#include "win/error.h"
#include "win/layer.h"

namespace {

std::mutex g_rootLock;
// Empty until a root has been made, which plat_GetRoot takes as the sign to make the default one.
std::string g_root;
std::uint64_t g_generation = 0;

std::string DefaultRoot()
{
  const char* env = std::getenv("MIREL_ROOT");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string("./var");
}

// The caller holds g_rootLock. g_root and g_generation change only after the checks have passed,
// so a failed call leaves the earlier root in force.
BOOL MakeRoot(const std::string& folder)
{
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  if (ec) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  // Asked before create_directories, after which the answer would be true either way; a folder
  // that was already there keeps its permissions.
  const bool existed = std::filesystem::exists(p, ec);
  std::filesystem::create_directories(p, ec);
  if (ec || !std::filesystem::is_directory(p, ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The root holds the machine's registry, printers and jobs of one user: nobody else may read or change them.
  if (!existed) std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
  if (ec) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // "/srv/a/../b/" becomes "/srv/b/" here and "/srv/b" after the loop, which stops at one
  // character so that "/" survives.
  g_root = p.lexically_normal().string();
  while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
  ++g_generation;
  return TRUE;
}

}  // namespace

WINBASEAPI BOOL plat_SetRoot(const char* hostFolder)
{
  if (hostFolder == nullptr || *hostFolder == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_rootLock);
  return MakeRoot(hostFolder);
}

WINBASEAPI const char* plat_GetRoot()
{
  std::lock_guard<std::mutex> guard(g_rootLock);
  // A failure leaves g_root empty, so the next call tries again. The pointer answered looks into
  // g_root and holds only until another root is set.
  if (g_root.empty() && !MakeRoot(DefaultRoot())) return nullptr;
  return g_root.c_str();
}

std::uint64_t root_Generation()
{
  std::lock_guard<std::mutex> guard(g_rootLock);
  return g_generation;
}
