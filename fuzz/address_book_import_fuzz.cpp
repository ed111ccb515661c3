// Fuzz target: arbitrary bytes as what the address-book library hands back: a 32-bit count followed by the
// recipient array (any number of whole records, texts without terminators). The records are taken into a
// recipient list as the fax page takes them; every record in the list must hold terminated texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "joboutput/keyed_list.h"
#include "ui/fax/fax_address_book.h"
#include "win/windows.h"

namespace {

bool Terminated(const WCHAR* field, size_t chars)
{
  for (size_t i = 0; i < chars; ++i) {
    if (field[i] == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < sizeof(int32_t) || size > 1u << 20) return 0;
  int32_t returned = 0;
  std::memcpy(&returned, data, sizeof returned);
  // An array of exactly the whole records given, so that any read past them is caught.
  const size_t room = (size - sizeof returned) / sizeof(AddressBookRecipient);
  std::vector<AddressBookRecipient> array(room);
  if (room > 0) std::memcpy(array.data(), data + sizeof returned, room * sizeof(AddressBookRecipient));
  KeyedList* list = lst_Create();
  if (list == nullptr) return 0;
  const LONG taken = fax_TakeLibraryRecipients(list, array.data(), static_cast<DWORD>(room), returned);
  if (taken > static_cast<LONG>(room) || (taken >= 0 && lst_GetCount(list) != taken)) __builtin_trap();
  for (LONG i = 0; i < lst_GetCount(list); ++i) {
    const auto* r = static_cast<const FaxRecipient*>(lst_GetAt(list, i));
    if (r == nullptr || !Terminated(r->number, FAX_NUMBER_CHARS) || !Terminated(r->name, FAX_NAME_CHARS) ||
        !Terminated(r->company, FAX_COMPANY_CHARS) || !Terminated(r->boxCode, FAX_BOX_CODE_CHARS) ||
        !Terminated(r->codeList, FAX_CODE_LIST_CHARS) || !Terminated(r->extraText1, FAX_EXTRA_TEXT_CHARS) ||
        !Terminated(r->extraText2, FAX_EXTRA_TEXT_CHARS) || r->sendOption > 2) {
      __builtin_trap();
    }
    // Back to the library's form: every record taken can be handed out again.
    AddressBookRecipient again{};
    if (!fax_RecipientToLibrary(r, &again)) __builtin_trap();
  }
  for (LONG i = lst_GetCount(list) - 1; i >= 0; --i) {
    GlobalFree(lst_GetAt(list, i));
    (void)lst_RemoveAt(list, i);
  }
  (void)lst_Destroy(&list);
  return 0;
}
