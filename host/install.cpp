// Installing the host's printer: the driver folder, the driver's files and the printer record.
#include "host/install.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win/windows.h"
#include "win/layer.h"

namespace {

// The driver's files, by their names in the driver folder.
constexpr char16_t kDriverName[] = u"mirel sample driver";
constexpr char16_t kRendererFile[] = u"mirelrd.dll";
constexpr char16_t kConfigFile[] = u"mirelpu.dll";
constexpr char16_t kHelpFile[] = u"mirel.hlp";
// Dependent files as a list: names separated and ended by zeros.
constexpr char16_t kDependentFiles[] = u"mireldm.dll\0mirelres.xrs\0mirel.cfg\0";
constexpr char16_t kPortName[] = u"FILE:";
constexpr DWORD kDataFileChars = MAX_PATH;

std::u16string Widen(const std::string& text)
{
  // Options are ASCII in practice; other bytes go through the ANSI code page.
  std::u16string out;
  const int count = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (count > 0) {
    out.resize(static_cast<std::size_t>(count));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), count);
  }
  return out;
}

// File names compare without case, as on Windows (ASCII letters are enough for the driver's names).
bool SameFileName(const std::u16string& a, const std::u16string& b)
{
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The data file of an installed printer ("" when it is not installed).
std::u16string InstalledDataFile(const std::u16string& printer)
{
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.c_str(), &h, nullptr)) return {};
  std::u16string dataFile;
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed != 0 && GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed)) {
    DRIVER_INFO_2W info{};
    std::memcpy(&info, buffer.data(), sizeof info);
    if (info.pDataFile != nullptr) dataFile = info.pDataFile;
    // Compare by file name only: the spooler answers the full path in the driver folder.
    const std::size_t slash = dataFile.rfind(u'\\');
    if (slash != std::u16string::npos) dataFile.erase(0, slash + 1);
    if (dataFile.empty()) dataFile = u"?";
  }
  ClosePrinter(h);
  return dataFile;
}

}  // namespace

bool host_InstallPrinter(const HostOptions& options)
{
  if (!plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, options.driverDir.c_str())) {
    std::fprintf(stderr, "mirelhost: cannot mount the driver folder %s (error %u)\n", options.driverDir.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return false;
  }
  std::fprintf(stderr, "mirelhost: driver folder %s mounted as C:\\Windows\\System32\\spool\\drivers\\x64\\3\n",
               options.driverDir.c_str());

  const std::u16string printer = Widen(options.printer);
  const std::u16string model = Widen(options.model);
  if (model.empty() || model.size() >= kDataFileChars) {
    std::fprintf(stderr, "mirelhost: the model file name %s is not usable\n", options.model.c_str());
    return false;
  }
  const std::u16string installed = InstalledDataFile(printer);
  if (!installed.empty()) {
    if (SameFileName(installed, model)) {
      std::fprintf(stderr, "mirelhost: printer \"%s\" is installed with model %s\n", options.printer.c_str(),
                   options.model.c_str());
      return true;
    }
    if (!plat_DeletePrinter(printer.c_str())) {
      std::fprintf(stderr, "mirelhost: cannot remove the old printer \"%s\" (error %u)\n", options.printer.c_str(),
                   static_cast<unsigned>(GetLastError()));
      return false;
    }
    std::fprintf(stderr, "mirelhost: printer \"%s\" had another model; re-installing\n", options.printer.c_str());
  }

  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = printer.c_str();
  setup.pPortName = kPortName;
  setup.pDriverName = kDriverName;
  setup.pDriverPath = kRendererFile;
  setup.pDataFile = model.c_str();
  setup.pConfigFile = kConfigFile;
  setup.pHelpFile = kHelpFile;
  setup.pDependentFiles = kDependentFiles;
  setup.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  if (!plat_AddPrinter(&setup)) {
    std::fprintf(stderr, "mirelhost: cannot install printer \"%s\" (error %u)\n", options.printer.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return false;
  }
  std::fprintf(stderr, "mirelhost: installed printer \"%s\" with model %s\n", options.printer.c_str(),
               options.model.c_str());
  return true;
}
