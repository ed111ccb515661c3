// The host's command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct HostOptions {
  std::string root = "./var";
  std::string driverDir = MIREL_DEFAULT_DRIVER_DIR;
  std::string output = "job.prn";
  std::string printer = "mirel sample";
  std::string model = "MIRELSMP.DDD";
  std::string locale = "ja";  // the Windows the host plays: "ja" (code page 932, 0x0411) or "en" (1252, 0x0409)
  std::string interfaceModule = "print";  // the printer's interface module: "print" (mirelpu) or "fax" (mirelfu)
  std::string script;  // a drawing script printed through the driver as the job; none when empty
  std::string faxList;  // a fax send list handed to the driver with the document; none when empty
  std::vector<std::string> settings;  // "ID=VALUE" settings the document is printed with (--set, repeatable)
  std::string jobDevmode;  // a DEVMODE file (as the sheets command writes it) the document is printed with
  std::string stamp;       // a built-in stamp (1-6) chosen in the document's settings; none when empty
  // The sheets command ("sheets document|device" before the options): the sheets opened instead of a job.
  std::string sheets;    // "document" or "device"; empty: no sheets command
  std::string actions;   // the script of actions played in the sheets; none when empty
  std::string snapshot;  // folder that receives a picture of each page; none when empty
  std::string devmode = "devmode.bin";  // where the document sheets' DEVMODE goes after OK
  bool templates = false;  // the templates command: each dialog template drawn alone into --snapshot
  bool listing = true;     // the printed job is listed on standard output (--no-listing: only its file)
  std::string runList;     // a file of runs (--runs), one command line a line, played in turn; none when empty
  std::string fault;       // a fault met at a point of the run (--fault, host/fault_point.h); none when empty
};

// Fills `options` from argv; false on an unknown option or a missing value.
[[nodiscard]] bool host_ParseOptions(int argc, char** argv, HostOptions& options);
// Reads "ID=VALUE" (a setting id 1-65535 and a whole number); false when the text is not of that form.
[[nodiscard]] bool host_ParseSetting(const std::string& text, unsigned short* id, long* value);
// Whether the command line asks for the usage (--help or -h anywhere).
[[nodiscard]] bool host_WantsHelp(int argc, char** argv);
void host_PrintUsage(std::FILE* out);
// The locale id of a --locale word ("ja" or "en"); 0 for any other word.
[[nodiscard]] unsigned long host_LocaleId(const std::string& word);
// The interface module's file of an --interface word ("print" or "fax"); null for any other word.
[[nodiscard]] const char16_t* host_InterfaceFile(const std::string& word);
