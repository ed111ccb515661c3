// Forms: the built-in forms of a standard spooler and the machine's added forms, level 1.
#include "spooler_internal.h"
#include "win/registry.h"

namespace {

using spool::Fail;
using spool::Packer;
using spool::PrinterHandle;

// Answers the calls that list, fetch, add, delete and change paper forms, from two sources: a
// constant table of built-in forms and the keys under the spooler store's forms key. Reads turn
// both into one list of form records, built-in entries first, and pack it into the caller's
// buffer. Writes check the handle and the caller's record, refuse built-in names, and then edit
// the stored keys in one transaction. No list is kept between calls, so a listing is built afresh
// from the store each time.
struct BuiltinForm {
  const char16_t* name;
  // Letter's 215900 is 215.9 mm, which is 8.5 inches.
  LONG cx;  // thousandths of a millimetre
  LONG cy;
};

// The built-in forms in the order of the paper numbers: the form at position n (1-based) is paper n for
// n = 1..47; the list goes on with the papers 50..70 (48 and 49 are not papers).
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
    {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},
    {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
    {u"B4 (ISO)", 250000, 353000},
    {u"Japanese Postcard", 100000, 148000},
    {u"9x11", 228600, 279400},
    {u"10x11", 254000, 279400},
    {u"15x11", 381000, 279400},
    {u"Envelope Invite", 220000, 220000},
    {u"Letter Extra", 241300, 304800},
    {u"Legal Extra", 241300, 381000},
    {u"Tabloid Extra", 304800, 457200},
    {u"A4 Extra", 235458, 322326},
    {u"Letter Transverse", 215900, 279400},
    {u"A4 Transverse", 210000, 297000},
    {u"Letter Extra Transverse", 241300, 304800},
    {u"Super A", 227000, 356000},
    {u"Super B", 305000, 487000},
    {u"Letter Plus", 215900, 322326},
    {u"A4 Plus", 210000, 330000},
    {u"A5 Transverse", 148000, 210000},
    {u"B5 (JIS) Transverse", 182000, 257000},
    {u"A3 Extra", 322000, 445000},
    {u"A5 Extra", 174000, 235000},
    {u"B5 (ISO) Extra", 201000, 276000},
    {u"A2", 420000, 594000},
    {u"A3 Transverse", 297000, 420000},
    {u"A3 Extra Transverse", 322000, 445000},
    {u"Japanese Double Postcard", 200000, 148000},
    {u"A6", 105000, 148000},
};

constexpr char16_t kFormValue[] = u"Form";
// Stored as DWORDs in this order, so a form's value is 7 * 4 = 28 bytes. ReadForm and WriteForm
// must agree on the count and the order, or forms already stored stop loading.
constexpr std::size_t kFormFields = 7;  // flags, cx, cy, left, top, right, bottom
// Counted in UTF-16 units without the terminating null.
constexpr std::size_t kMaxFormNameChars = 63;

// The working copy of a form, whichever source it came from. It owns its name, so it stays valid
// after the registry transaction that read it has ended.
struct Form {
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL size{};
  RECTL area{};
};

// The imageable area of a built-in form is the whole sheet: A4 gets 0, 0, 210000, 297000.
Form FromBuiltin(const BuiltinForm& b)
{
  Form f;
  f.name = b.name;
  f.flags = FORM_BUILTIN;
  f.size = {b.cx, b.cy};
  f.area = {0, 0, b.cx, b.cy};
  return f;
}

// Null means the name is not built in. AddFormW, DeleteFormW and SetFormW ask this before they
// open a transaction, which is enough because the table is constant.
const BuiltinForm* FindBuiltin(std::u16string_view name)
{
  for (const auto& b : kBuiltinForms) {
    if (spool::SameName(b.name, name)) return &b;
  }
  return nullptr;
}

// Returns false for a key that has no form value or one of the wrong length; LoadForms then leaves
// that key out and goes on. On false, out is untouched.
bool ReadForm(regstore::Key& key, Form& out)
{
  regstore::Value* v = regstore::FindValue(key, kFormValue);
  if (v == nullptr || v->data.size() != kFormFields * sizeof(DWORD)) return false;
  DWORD f[kFormFields];
  std::memcpy(f, v->data.data(), sizeof f);
  // The name is not among the stored fields: the key's own name is the form's name.
  out.name = key.name;
  out.flags = f[0];
  // The casts bring back the sign that WriteForm's casts hid. A left edge of -100 is stored as
  // 0xFFFFFF9C and reads back as -100.
  out.size = {static_cast<LONG>(f[1]), static_cast<LONG>(f[2])};
  out.area = {static_cast<LONG>(f[3]), static_cast<LONG>(f[4]), static_cast<LONG>(f[5]), static_cast<LONG>(f[6])};
  return true;
}

// Writes everything but form.name, so the caller must already have found or created the key that
// bears the name. It needs the view of a running write transaction.
void WriteForm(regstore::View& view, regstore::Key& key, const Form& form)
{
  const DWORD f[kFormFields] = {form.flags,
                                static_cast<DWORD>(form.size.cx),
                                static_cast<DWORD>(form.size.cy),
                                static_cast<DWORD>(form.area.left),
                                static_cast<DWORD>(form.area.top),
                                static_cast<DWORD>(form.area.right),
                                static_cast<DWORD>(form.area.bottom)};
  BYTE bytes[sizeof f];
  std::memcpy(bytes, f, sizeof f);
  regstore::PutValue(view, key, kFormValue, REG_BINARY, bytes, sizeof bytes);
}

// Every form: the built-in ones, then the added ones in the order they were added.
LONG LoadForms(std::vector<Form>& out)
{
  out.clear();
  // Built-in forms come from the table, not the store, so they go in before the transaction and
  // don't depend on what the store holds.
  for (const auto& b : kBuiltinForms) out.push_back(FromBuiltin(b));
  return regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
    // A missing forms key just means that no form was added yet; the list then holds the 68
    // built-in forms and the call succeeds.
    if (regstore::Key* forms = regstore::FindSubkey(view.root, spool::kFormsKey)) {
      for (auto& key : forms->subkeys) {
        Form f;
        if (ReadForm(*key, f)) out.push_back(std::move(f));
      }
    }
    return 0;
  });
}

// The name goes to the packer even when slot is null, so the space for strings is accounted for on
// a pass that has no buffer to write to. Only the fixed record depends on slot.
void PackForm(Packer& packer, const Form& form, BYTE* slot)
{
  FORM_INFO_1W info{};
  info.Flags = form.flags;
  info.pName = packer.String(form.name);
  info.Size = form.size;
  info.ImageableArea = form.area;
  if (slot != nullptr) std::memcpy(slot, &info, sizeof info);
}

// Checks a caller's form record: a name, a positive size and an imageable area that is not inverted.
DWORD CheckForm(const FORM_INFO_1W& info, Form& out)
{
  if (info.pName == nullptr || *info.pName == 0) return ERROR_INVALID_FORM_NAME;
  out.name = info.pName;
  // The name becomes a single registry key, and a backslash would split it into a path of several
  // keys.
  if (out.name.size() > kMaxFormNameChars || out.name.find(u'\\') != std::u16string::npos) {
    return ERROR_INVALID_FORM_NAME;
  }
  // Sizes must be above zero, but an area may be empty: left equal to right passes, left 10 with
  // right 5 does not.
  if (info.Size.cx <= 0 || info.Size.cy <= 0 || info.ImageableArea.left > info.ImageableArea.right ||
      info.ImageableArea.top > info.ImageableArea.bottom) {
    return ERROR_INVALID_FORM_SIZE;
  }
  // Of the caller's flags only FORM_PRINTER counts. A caller who passes FORM_BUILTIN gets a
  // FORM_USER form, so a stored form can't be made to look built in by this route.
  out.flags = (info.Flags & FORM_PRINTER) != 0 ? FORM_PRINTER : FORM_USER;
  out.size = info.Size;
  out.area = info.ImageableArea;
  return ERROR_SUCCESS;
}

// Common checks of the calls that change forms; null with the last error set on failure.
PrinterHandle* ChangingHandle(HANDLE hPrinter, DWORD level, const void* form)
{
  // The order of the checks decides which error a caller sees when several things are wrong:
  // handle, level, pointer, then access rights. Callers may use the form pointer once this returns
  // non-null.
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  if (handle == nullptr) return nullptr;
  if (level != 1) {
    Fail(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (form == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!spool::MayAdminister(*handle)) {
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return handle;
}

// Turns a transaction's result into the BOOL of the API, with the code as last error when it is
// not 0.
BOOL Done(LONG rc)
{
  return rc == 0 ? TRUE : Fail(static_cast<DWORD>(rc));
}

}  // namespace

WINBASEAPI BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned)
{
  if (spool::LookupHandle(hPrinter) == nullptr) return FALSE;
  // Both counters are tested before the first write to either, so a null one is reported instead
  // of written through.
  if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::vector<Form> forms;
  LONG rc = LoadForms(forms);
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  const std::size_t fixed = sizeof(FORM_INFO_1W);
  // The fixed records lie side by side at the start of the buffer, record i at base + i * fixed,
  // and their names are packed separately.
  BOOL ok = spool::PackAnswer(fixed * forms.size(), pForm, cbBuf, pcbNeeded, [&](Packer& packer, BYTE* base) {
    for (std::size_t i = 0; i < forms.size(); ++i) PackForm(packer, forms[i], base != nullptr ? base + i * fixed : nullptr);
  });
  // Set only on success; after a failed call, such as one with too small a buffer, the count stays
  // 0.
  if (ok) *pcReturned = static_cast<DWORD>(forms.size());
  return ok;
}

WINBASEAPI BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned)
{
  if (spool::LookupHandle(hPrinter) == nullptr) return FALSE;
  if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::vector<Form> forms;
  LONG rc = LoadForms(forms);
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  const std::size_t fixed = sizeof(FORM_INFO_1A);
  BOOL ok = spool::PackAnswer(fixed * forms.size(), pForm, cbBuf, pcbNeeded, [&](Packer& packer, BYTE* base) {
    for (std::size_t i = 0; i < forms.size(); ++i) {
      // Names are converted before packing, because the room they need depends on the ANSI length,
      // which can differ from the number of UTF-16 units.
      const std::string name = regstore::WideToAnsi(forms[i].name);
      FORM_INFO_1A info{};
      info.Flags = forms[i].flags;
      // The extra 1 takes in the terminating null, which size() leaves out.
      info.pName = reinterpret_cast<LPSTR>(packer.Blob(name.c_str(), name.size() + 1, 1));
      info.Size = forms[i].size;
      info.ImageableArea = forms[i].area;
      if (base != nullptr) std::memcpy(base + i * fixed, &info, sizeof info);
    }
  });
  if (ok) *pcReturned = static_cast<DWORD>(forms.size());
  return ok;
}

WINBASEAPI BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                         LPDWORD pcbNeeded)
{
  if (spool::LookupHandle(hPrinter) == nullptr) return FALSE;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (pFormName == nullptr || *pFormName == 0) return Fail(ERROR_INVALID_FORM_NAME);
  std::vector<Form> forms;
  LONG rc = LoadForms(forms);
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  // Points into forms, so that vector must stay unchanged until the answer is packed. The first
  // match wins, and built-in forms come first.
  const Form* found = nullptr;
  for (const auto& f : forms) {
    if (spool::SameName(f.name, pFormName)) {
      found = &f;
      break;
    }
  }
  if (found == nullptr) return Fail(ERROR_INVALID_FORM_NAME);
  return spool::PackAnswer(sizeof(FORM_INFO_1W), pForm, cbBuf, pcbNeeded,
                           [&](Packer& packer, BYTE* base) { PackForm(packer, *found, base); });
}

WINBASEAPI BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm)
{
  if (ChangingHandle(hPrinter, Level, pForm) == nullptr) return FALSE;
  FORM_INFO_1W info{};
  // Copied out because pForm is a plain byte pointer and need not be aligned for the structure.
  // The name inside still points to the caller's string until CheckForm copies it.
  std::memcpy(&info, pForm, sizeof info);
  Form form;
  DWORD checked = CheckForm(info, form);
  if (checked != ERROR_SUCCESS) return Fail(checked);
  if (FindBuiltin(form.name) != nullptr) return Fail(ERROR_FILE_EXISTS);
  return Done(regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* forms = regstore::WalkCreate(view, view.root, {spool::kFormsKey}, nullptr);
    if (forms == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // The test and the creation share one transaction. An existing form is never overwritten here;
    // changing one is left to SetFormW.
    if (regstore::FindSubkey(*forms, form.name) != nullptr) return static_cast<LONG>(ERROR_FILE_EXISTS);
    regstore::Key* key = regstore::WalkCreate(view, *forms, {form.name}, nullptr);
    if (key == nullptr) return static_cast<LONG>(ERROR_INVALID_FORM_NAME);
    WriteForm(view, *key, form);
    return 0;
  }));
}

WINBASEAPI BOOL DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName)
{
  // This call has no level of its own, so it passes 1 to satisfy that check. The name stands in
  // for the form pointer, so a null name fails with ERROR_INVALID_PARAMETER.
  if (ChangingHandle(hPrinter, 1, pFormName) == nullptr) return FALSE;
  const std::u16string name(pFormName);
  // A built-in form has no key to remove. It gets a different error from an unknown name, which
  // fails below with ERROR_INVALID_FORM_NAME.
  if (FindBuiltin(name) != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return Done(regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* forms = regstore::FindSubkey(view.root, spool::kFormsKey);
    if (forms == nullptr || !regstore::RemoveSubkey(view, *forms, name)) {
      return static_cast<LONG>(ERROR_INVALID_FORM_NAME);
    }
    return 0;
  }));
}

WINBASEAPI BOOL SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm)
{
  if (ChangingHandle(hPrinter, Level, pForm) == nullptr) return FALSE;
  if (pFormName == nullptr || *pFormName == 0) return Fail(ERROR_INVALID_FORM_NAME);
  const std::u16string name(pFormName);
  if (FindBuiltin(name) != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  FORM_INFO_1W info{};
  std::memcpy(&info, pForm, sizeof info);
  // A record may leave its name null, and CheckForm would refuse that, so the name of the form
  // being changed fills in. An empty name in the record is still refused.
  if (info.pName == nullptr) info.pName = const_cast<LPWSTR>(pFormName);
  Form form;
  DWORD checked = CheckForm(info, form);
  if (checked != ERROR_SUCCESS) return Fail(checked);
  return Done(regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* forms = regstore::FindSubkey(view.root, spool::kFormsKey);
    // Looks up without creating, so changing an unknown form fails and adds nothing to the store.
    regstore::Key* key = forms != nullptr ? regstore::FindSubkey(*forms, name) : nullptr;
    if (key == nullptr) return static_cast<LONG>(ERROR_INVALID_FORM_NAME);
    form.name = key->name;  // the form keeps its name; only its sizes and kind change
    WriteForm(view, *key, form);
    return 0;
  }));
}
