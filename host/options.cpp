// The host's command line: options with their defaults and the usage text.
#include "host/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/fault_point.h"

namespace {

// Turns the words of argv into a HostOptions and refuses command lines whose parts do not go
// together. The parser reads the command word first, then the flags, and judges the combinations
// last, when the fields hold their final values. Small tables tie words to fields, module files
// and locale ids; their lookups answer an unknown word with null or 0, which the parser takes as a
// refusal. No state is kept between calls: the results go into the caller's object, which should
// arrive with its defaults, since a field without a flag is left as it was.
struct OptionRow {
  const char* flag;
  // A pointer to a member, so one row serves whichever HostOptions is being filled; only
  // std::string fields can stand here.
  std::string HostOptions::*field;
};

// Flags that take exactly one value, stored as text. --set appends to a vector and --no-listing
// takes no value, so the parser handles those two itself. The order of the rows does not matter,
// but a flag must stand here once, as the search keeps the last match.
constexpr OptionRow kOptions[] = {
    {"--root", &HostOptions::root},     {"--driver", &HostOptions::driverDir}, {"--out", &HostOptions::output},
    {"--printer", &HostOptions::printer}, {"--model", &HostOptions::model},
    {"--script", &HostOptions::script}, {"--fax-list", &HostOptions::faxList},
    {"--actions", &HostOptions::actions}, {"--snapshot", &HostOptions::snapshot},
    {"--devmode", &HostOptions::devmode}, {"--job-devmode", &HostOptions::jobDevmode},
    {"--stamp", &HostOptions::stamp},   {"--interface", &HostOptions::interfaceModule},
    {"--locale", &HostOptions::locale}, {"--runs", &HostOptions::runList},
    {"--fault", &HostOptions::fault},
};

// The words accepted after "sheets"; the matching one is stored in HostOptions::sheets, where an
// empty string means that no sheets command was given.
constexpr const char* kSheetKinds[] = {"document", "device"};

struct InterfaceRow {
  const char* word;
  const char16_t* file;
};
// The parser accepts exactly these words for --interface, so a new row is a new legal value and
// the usage text has to name it too. The default of HostOptions::interfaceModule must stay among
// them, or a command line without the flag would be refused.
constexpr InterfaceRow kInterfaces[] = {{"print", u"mirelpu.dll"}, {"fax", u"mirelfu.dll"}};

struct LocaleRow {
  const char* word;
  unsigned long lcid;
};
// An id of 0 cannot be used in a row: host_LocaleId returns 0 for an unknown word, and the parser
// refuses the command line on it.
constexpr LocaleRow kLocales[] = {{"ja", 0x0411}, {"en", 0x0409}};

}  // namespace

// The host's main asks this before it parses, so a request for help is answered with exit status 0
// even when the rest of the line is wrong. Every word after the program's name is compared, values
// included: "--out -h" also asks for help.
bool host_WantsHelp(int argc, char** argv)
{
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

// The match is exact and minds case, so "Fax" gives null. The result points to a string literal
// that lives as long as the process; the caller does not free it.
const char16_t* host_InterfaceFile(const std::string& word)
{
  for (const InterfaceRow& row : kInterfaces) {
    if (word == row.word) return row.file;
  }
  return nullptr;
}

// The parser uses this only to test the word; main and each run call it again to get the id they
// hand to plat_SelectLocale.
unsigned long host_LocaleId(const std::string& word)
{
  for (const LocaleRow& row : kLocales) {
    if (word == row.word) return row.lcid;
  }
  return 0;
}

// Splits at the first equals sign and reads both sides as decimal numbers: "295=2" gives id 295
// and value 2. The outputs are written only after both sides have passed, so a false return leaves
// them untouched.
bool host_ParseSetting(const std::string& text, unsigned short* id, long* value)
{
  const size_t equals = text.find('=');
  // An empty value has to be refused here: strtol on an empty string stops at its end at once,
  // which the check below would take for a good 0.
  if (equals == std::string::npos || equals == 0 || equals + 1 >= text.size()) return false;
  const std::string idText = text.substr(0, equals);
  const std::string valueText = text.substr(equals + 1);
  char* end = nullptr;
  const unsigned long n = std::strtoul(idText.c_str(), &end, 10);
  // A stop before the terminator means trailing characters, as in "12x=1" or "0x10=1". strtoul
  // accepts a minus sign and wraps the number round, so the sign is tested apart: with a 64-bit
  // unsigned long, -18446744073709551615 would come back as 1. The upper bound keeps the cast to
  // unsigned short from losing bits.
  if (*end != 0 || idText[0] == '-' || n == 0 || n > 0xFFFF) return false;
  // The value, unlike the id, may be negative or zero.
  const long v = std::strtol(valueText.c_str(), &end, 10);
  if (*end != 0) return false;
  *id = static_cast<unsigned short>(n);
  *value = v;
  return true;
}

// On false the fields read before the offending word keep their new values, so the object is not
// to be used; main prints the usage and ends with status 2.
bool host_ParseOptions(int argc, char** argv, HostOptions& options)
{
  int first = 1;
  // The command word counts only as the first argument; further on, "sheets" would be looked up as
  // a flag and refused.
  if (argc > 1 && std::strcmp(argv[1], "sheets") == 0) {
    for (const char* kind : kSheetKinds) {
      if (argc > 2 && std::strcmp(argv[2], kind) == 0) options.sheets = kind;
    }
    // Still empty when the kind is missing or is neither of the known words.
    if (options.sheets.empty()) return false;
    // The flags start after the program's name, the command and its kind.
    first = 3;
  } else if (argc > 1 && std::strcmp(argv[1], "templates") == 0) {
    options.templates = true;
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "--set") == 0) {
      unsigned short id = 0;
      long value = 0;
      // The bounds test comes first, so argv is not read past its last word. The parsed numbers
      // are dropped: the call only proves the form, and the text itself is kept.
      if (i + 1 >= argc || !host_ParseSetting(argv[i + 1], &id, &value)) return false;
      // Repeated settings pile up in the order given, whereas a repeated table flag overwrites its
      // field.
      options.settings.push_back(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--no-listing") == 0) {
      options.listing = false;
      continue;
    }
    const OptionRow* row = nullptr;
    for (const auto& candidate : kOptions) {
      if (std::strcmp(argv[i], candidate.flag) == 0) row = &candidate;
    }
    // Refuses an unknown flag, a flag at the end of the line and an empty value. An empty string
    // means "none" in many fields, so storing one would make a given flag look absent.
    if (row == nullptr || i + 1 >= argc || argv[i + 1][0] == '\0') return false;
    // Stores the value and steps over it: for "--out a.prn", output becomes "a.prn" and the loop
    // goes on with the word after it. The value is taken as it stands, even if it begins with
    // dashes.
    options.*(row->field) = argv[++i];
  }
  // Checked after the loop, so only the last value of a repeated flag counts: "--locale xx
  // --locale en" passes.
  if (host_InterfaceFile(options.interfaceModule) == nullptr || host_LocaleId(options.locale) == 0) return false;
  if (!options.fault.empty() && !host_CheckFaultPoint(options.fault)) return false;
  // The sheets' options belong to the sheets command; the templates command needs its folder; a printed document
  // takes actions for the sheet its start opens.
  if (options.templates) return !options.snapshot.empty() && options.actions.empty();
  // A list of runs takes from its command line only where it runs: every run is a line of the list.
  if (!options.runList.empty()) {
    // The fields tested here all start out empty, so one that is not empty was named on the
    // command line.
    return options.sheets.empty() && options.script.empty() && options.settings.empty() && options.fault.empty() &&
           options.actions.empty() && options.stamp.empty() && options.jobDevmode.empty() &&
           options.faxList.empty() && options.snapshot.empty();
  }
  // Actions need something that opens a sheet: "--actions a.txt" alone is refused, while adding
  // "--script s.txt" or the sheets command makes it valid. A line with no flags at all passes, and
  // main's run then prints the sample document.
  return !options.sheets.empty() || options.actions.empty() || !options.script.empty();
}

// The caller picks the stream: main sends requested help to stdout and the answer to a bad command
// line to stderr.
void host_PrintUsage(std::FILE* out)
{
  // The text is fprintf's format string with no arguments after it, so a percent sign added to it
  // must be doubled. It repeats defaults and words held in HostOptions and the tables above; a
  // change there has to be made here as well.
  std::fprintf(out,
               "usage: mirelhost [--root DIR] [--driver DIR] [--out FILE] [--printer NAME] [--model FILE] [--script FILE]\n"
               "                 [--set ID=VALUE]... [--fax-list FILE] [--job-devmode FILE] [--stamp N]\n"
               "                 [--interface print|fax] [--actions FILE] [--snapshot DIR]\n"
               "                 [--no-listing] [--locale ja|en] [--fault POINT]\n"
               "       mirelhost sheets document|device [--actions FILE] [--snapshot DIR] [--devmode FILE]\n"
               "                 [--job-devmode FILE]\n"
               "                 [--root DIR] [--driver DIR] [--printer NAME] [--model FILE] [--interface print|fax]\n"
               "       mirelhost templates --snapshot DIR [--root DIR] [--driver DIR]\n"
               "       mirelhost --runs FILE [--root DIR] [--driver DIR] [--printer NAME] [--model FILE]\n"
               "                 [--interface print|fax] [--locale ja|en]\n"
               "  --root DIR      spool root that holds the registry, printers and jobs (default ./var)\n"
               "  --driver DIR    folder of the driver modules and their data (default: the build's)\n"
               "  --out FILE      job file to write (default job.prn)\n"
               "  --printer NAME  printer to install and print on (default \"mirel sample\")\n"
               "  --model FILE    the printer's model database file in the driver folder (default MIRELSMP.DDD)\n"
               "  --interface print|fax\n"
               "                  the printer's interface module: the print build's (mirelpu.dll, the default) or\n"
               "                  the fax build's (mirelfu.dll); a printer installed with the other one is\n"
               "                  re-installed\n"
               "  --locale ja|en  the Windows the host plays: Japanese (the default: code page 932, locale 0x0411, the\n"
               "                  system's own buttons in Japanese) or Western (code page 1252, locale 0x0409, English)\n"
               "  --script FILE   a drawing script printed through the driver as the job (one GDI call a line, in points;\n"
               "                  default: the sample document of the source tree)\n"
               "  --set ID=VALUE  print the script with the setting of that id changed (repeatable; e.g. 295=2 for two\n"
               "                  pages a side, 321=2 a booklet, 321=1 with 296=514 a 2 x 2 poster, 16=2 with 1312=1\n"
               "                  two-sided in reverse order; 334=5 with 376=1 and 380=3 and a --fax-list a fax with\n"
               "                  cover sheets to the list's recipients)\n"
               "  --fax-list FILE the fax job file (a send list) of the script's document: with --interface fax a copy\n"
               "                  becomes the job file of setting 375 that the document events read and delete, as\n"
               "                  one the fax-send sheet writes; otherwise it is handed over after StartDoc; further spool\n"
               "                  jobs of the document (one per recipient) go to the --out file with .2, .3 ... added\n"
               "  --job-devmode FILE\n"
               "                  print the script with the DEVMODE of the file (as `sheets document --devmode`\n"
               "                  writes it after OK); --set and --stamp change it further; with sheets document, the\n"
               "                  DEVMODE the sheets open on, as an application hands back the one they gave it\n"
               "  --stamp N       print the script with built-in stamp N (1-6) chosen in its settings\n"
               "  --no-listing    write the printed job to the --out file without listing it on standard output\n"
               "                  (the listing of a long job costs more than some of its printing)\n"
               "  sheets document|device\n"
               "                  open the printer's document or device sheets as an application does, play the\n"
               "                  --actions script in them and print every message they showed\n"
               "  --actions FILE  what a person does in the sheets, one action a line: tab N, tab \"Title\", click ID,\n"
               "                  type ID \"text\", paste ID \"text\", select ID N, answer ok|cancel|yes|no|..., apply, ok,\n"
               "                  cancel;\n"
               "                  key tab|return|escape presses the key at the focus; autoanswer ok|cancel|...|off\n"
               "                  answers every following message box at once; mark \"label\" prints the boxes shown\n"
               "                  so far, the window in front and the control with the focus;\n"
               "                  choose PATH answers the next file chooser the driver opens with that file;\n"
               "                  accept answers every message box from then on with OK (Yes for a question);\n"
               "                  painting off|on stops or resumes the drawing of the windows;\n"
               "                  devmode FILE applies the settings and writes the DEVMODE OK would give now;\n"
               "                  tips ID prints the tooltips shown over that control of the page in front;\n"
               "                  controls \"label\" prints every visible control of the page or dialog in front;\n"
               "                  snapshot writes the dialog or page in front to the --snapshot folder as\n"
               "                  TEMPLATE.png, snapshot pages every page so (the pages are then not written\n"
               "                  as page-N.png); layout [pages] prints what the layout check finds on the\n"
               "                  window in front as shown (overlaps, cut captions and tab titles)\n"
               "                  (without it the sheets are left alone and close as cancelled); with --script, the\n"
               "                  actions for the sheet the document's start opens (the fax build's fax-send sheet)\n"
               "  --snapshot DIR  write each page of the sheet as DIR/page-N.png before it closes (with --script, of\n"
               "                  the sheet the document's start opens)\n"
               "  templates       draw every dialog template of the driver's resource file alone (no driver behind it)\n"
               "                  into the --snapshot folder as TEMPLATE.png\n"
               "  --devmode FILE  where the document sheets write the DEVMODE after OK (default devmode.bin)\n"
               "  --runs FILE     play the runs of the file in turn in this process, on one root: each line a command\n"
               "                  line of the host as above without --root (a print, or \"sheets ...\"; words with\n"
               "                  spaces in double quotes; blank and \"#\" lines skipped), starting from this command\n"
               "                  line's driver folder, printer, model, interface and locale; a line's --stdout FILE\n"
               "                  sends what it prints on standard output to the file. Every run is played; stderr\n"
               "                  says \"run N (line L): ...\" before each and whether it succeeded after it; the\n"
               "                  host fails when one failed\n"
               "  --fault POINT   meet a fault at a point of the run, after the printer is installed, to see what the\n"
               "                  driver and the host make of it: full:N[:FILE] the disk is full at the write after N\n"
               "                  good writes of files and stores (of the files whose path holds FILE, when given),\n"
               "                  kill:N[:BYTES[:FILE]] the process is killed there (after BYTES of a data write),\n"
               "                  spool:N the spool job's write after N good ones meets a full disk, lock:N:ERROR the\n"
               "                  open of a store's lock file after N good ones fails with ERROR (EIO, EMFILE, ENFILE,\n"
               "                  EACCES, ENOSPC, EINTR)\n"
               "  --help          print this text and exit\n");
}
