// The host's sheets command: a script of what a person does in a property sheet (tabs, clicks, typing,
// selections, answers to message boxes, Apply, OK, Cancel), played into the headless window layer while the
// driver's document or device sheets run, and a report of every message the sheets showed.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

struct HostOptions;

enum class SheetActionKind {
  Tab, Click, Type, Select, Answer, Apply, Ok, Cancel, Choose, Tips, Snapshot, Controls, Layout,
  Key, AutoAnswer, Mark, Paste, Devmode, Accept, Entries, Painting,
};

struct SheetAction {
  SheetActionKind kind = SheetActionKind::Click;
  int line = 0;         // line of the script, for the messages
  int control = 0;      // click, type, paste, select, tips: the control id; answer, autoanswer: the button id (0: off);
                        // key: the virtual key
  int index = -1;       // tab by position (0 first), select: the item
  std::string text;     // type, paste: the text; tab by title: the title; choose, devmode: the file; snapshot,
                        // layout: "pages" or empty; mark: the label; painting: "on" or "off"
};

// Reads the script: one action a line, "#" starts a comment, texts in double quotes.
//   tab N | tab "Title"     the sheet's page at that position (0 first) or with that tab title
//   click ID                presses the control of that id on the page or dialog in front
//   type ID "text"          types the text into the control (its old text is replaced; "" empties it as
//                           Backspace on the whole text does)
//   paste ID "text"         replaces the whole text of an edit control at once, as pasting it over the selected text
//                           does (one change, cut to the control's limit); a combo box gets it typed
//   select ID N             selects item N (0 first) of a list or combo box
//   answer ok|cancel|yes|no|abort|retry|ignore|tryagain|continue|ID    presses that button of the next message box
//   choose "file"           the answer of the next file chooser (open or save) the driver shows
//   tips ID                 notes the tooltips shown over the control on the page in front (tool id and text)
//   snapshot [pages]        writes the window in front (a dialog, or the sheet with its page in front) as
//                           "TEMPLATE.png" in the snapshot folder, named by the template of that dialog or page;
//                           with "pages" every page of the sheet in turn
//   controls "label"        notes every visible control of the page or dialog in front under the label: its id,
//                           class, whether it is enabled, its selection and item count, check state, a
//                           trackbar's position, "sunken"
//                           when it has a client edge, and text
//   entries "label"         notes every entry of every visible list and combo box of the page or dialog in front
//                           under the label: "entry LABEL ID N: text", N from 0; the range of a number field
//                           (the up-down control's buddy) as "range LABEL ID LOW HIGH"; a check box as "box LABEL ID"
//   layout [pages]          notes what the layout check finds on the window in front as a person sees it now (a
//                           dialog; a sheet's frame and its page in front; with "pages" every page in turn):
//                           "layout TEMPLATE KIND IDS: what was seen", the frame as template "sheet"
//   key tab|return|escape   presses the key where the focus is, through the dialog's keyboard handling (tab
//                           leaves a field for the next one, as a person does)
//   autoanswer ok|cancel|yes|no|...|off
//                           from now on every message box is answered at once with that button (one without it
//                           gets its unattended answer), so that a script need not know how many boxes an action
//                           shows; off returns to scripted answers
//   mark "label"            notes "mark LABEL boxes=N front=TEMPLATE focus=ID": the message boxes shown so far in
//                           the run, the template of the window in front (a sheet: of its page in front; "-" for
//                           none) and the control with the focus (0 for none), so that a reader can tell which
//                           action showed which box and where it left the person
//   apply | ok | cancel     the sheet's buttons
//   devmode "file"          applies the sheet's settings as they stand and writes the DEVMODE the sheet gives, as
//                           OK would give it now, to the file; the document's settings blocks it names go to a
//                           file of their own, so that each DEVMODE written prints with the settings of its moment
//   painting off|on         whether the windows are painted from here on (on at the start of the sheets): a walk
//                           that makes many changes and looks at no picture need not draw each one
//   accept                  from here on every message box is answered as a person who goes on with the change
//                           answers it: OK, or Yes where the box asks yes or no (each is still reported)
// Only answers may follow ok or cancel. False with "line N: why" in `error`.
[[nodiscard]] bool host_ReadSheetActions(const std::string& text, std::vector<SheetAction>& actions,
                                         std::string& error);

// Reads the actions of a script file; none for an empty name. False with the reason on stderr.
[[nodiscard]] bool host_ReadSheetActionsFile(const std::string& file, std::vector<SheetAction>& actions);
// Mounts the folder (made when missing) where snapshots of dialogs and pages are written and gives the layer's
// path of it; false with a message on stderr.
[[nodiscard]] bool host_MountSnapshots(const std::string& folder, std::u16string* mounted);

struct SheetRunLog;

// What a step played from the script needs when it runs.
struct SheetStepContext {
  const SheetAction* action;  // null for the snapshot step
  SheetRunLog* log;
  std::u16string folder;      // the snapshot step's Windows folder
  std::string hostFolder;     // and its host path, for the report
};

// What the played script did besides the layer's own record: pictures written, tooltips read and actions that
// found nothing to act on; it also keeps the steps' contexts alive (a deque: their addresses stay put).
struct SheetRunLog {
  std::vector<std::string> snapshots;  // host paths of the pictures written
  std::vector<std::string> tips;       // "tip CONTROL TOOL: text", one per tool a tips action found
  std::vector<std::string> controls;   // "control LABEL ID CLASS ...", one per visible control a controls action found
  std::vector<std::string> entries;    // "entry ...", "range ..." and "box ..." lines of entries actions
  std::vector<std::string> layout;     // "layout TEMPLATE KIND IDS: ...", one per finding of a layout action
  std::vector<std::string> marks;      // "mark LABEL boxes=N front=TEMPLATE focus=ID", one per mark action
  std::vector<std::string> problems;
  std::deque<SheetStepContext> contexts;
  // Writes the DEVMODE the document sheets gave at their last Apply to the file: "" or what went wrong. Empty for
  // the device sheets.
  std::function<std::string(const std::string& file)> writeDevmode;
};

// Queues the actions as steps of the layer's UI driver, to run while the next sheet is modal. With a snapshot
// folder (a Windows path; empty for none) every page of the sheet is written as "page-N.png" there just before
// the first OK or Cancel, or after the last action when the script has neither, unless the script takes its own
// pictures with snapshot actions. `actions` and `log` must live until the sheet
// has ended.
void host_QueueSheetActions(const std::vector<SheetAction>& actions, const std::u16string& snapshotFolder,
                            const std::string& hostFolder, SheetRunLog* log);

// Prints every message box recorded since the last reset (caption, text and the answer given), the tooltips
// and controls read, the layout findings, every fault of the UI driver and the run's own problems; the number of faults and problems.
unsigned host_PrintSheetMessages(std::FILE* out, const SheetRunLog& log);

// The command: opens the document or device sheets of the installed printer through the printer's interface
// module as an application does, plays the actions file, prints what it saw and, for document sheets closed
// with OK, writes the resulting DEVMODE. False with the reason on stderr.
[[nodiscard]] bool host_RunSheets(const HostOptions& options);
// The templates command: every dialog template of the installed driver's resource file drawn alone into the
// --snapshot folder as TEMPLATE.png; false when one could not be drawn.
[[nodiscard]] bool host_RunTemplates(const HostOptions& options);
