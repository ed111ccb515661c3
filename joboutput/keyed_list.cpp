// The keyed list of caller-owned data pointers: creation, insertion at the head, lookup, removal, indexing.
#include "joboutput/keyed_list.h"

#include "win/memory.h"

namespace {

bool Matches(const KeyedListNode* node, ULONGLONG key, ULONGLONG subkey) {
  return node->key == key && (subkey == LST_ANY_SUBKEY || node->subkey == subkey);
}

// The node of an insertion-order index: count - 1 - index steps from the head.
KeyedListNode* NodeAt(const KeyedList* list, LONG index, KeyedListNode** previous) {
  if (previous) *previous = nullptr;
  if (!list || index < 0 || index >= list->count) return nullptr;
  KeyedListNode* node = list->head;
  for (LONG steps = list->count - 1 - index; node && steps > 0; --steps) {
    if (previous) *previous = node;
    node = node->next;
  }
  return node;  // null only when the count overstates the chain
}

void Unlink(KeyedList* list, KeyedListNode* node, KeyedListNode* previous) {
  if (previous) {
    previous->next = node->next;
  } else {
    list->head = node->next;
  }
  GlobalFree(node);
  --list->count;
}

// A new node for the entry, linked in at *link (the head, or the next of the node it follows); 0 when memory runs
// out.
int Link(KeyedList* list, KeyedListNode** link, ULONGLONG key, ULONGLONG subkey, void* data) {
  auto* node = static_cast<KeyedListNode*>(GlobalAlloc(GPTR, sizeof(KeyedListNode)));
  if (!node) return 0;
  node->key = key;
  node->subkey = subkey;
  node->data = data;
  node->next = *link;
  *link = node;
  ++list->count;
  return 1;
}

}  // namespace

KeyedList* lst_Create() {
  return static_cast<KeyedList*>(GlobalAlloc(GPTR, sizeof(KeyedList)));
}

int lst_Destroy(KeyedList** list) {
  if (!list) return 0;
  if (!*list) return 1;
  KeyedListNode* node = (*list)->head;
  while (node) {
    KeyedListNode* next = node->next;
    GlobalFree(node);
    node = next;
  }
  GlobalFree(*list);
  *list = nullptr;
  return 1;
}

int lst_AddHead(KeyedList* list, ULONGLONG key, ULONGLONG subkey, void* data) {
  if (!list || !data) return 0;
  return Link(list, &list->head, key, subkey, data);
}

LONG lst_GetCount(const KeyedList* list) {
  return list ? list->count : -1;
}

void* lst_GetFirst(const KeyedList* list, KeyedListNode** next) {
  if (!list || !list->head) return nullptr;
  if (next) *next = list->head->next;
  return list->head->data;
}

void* lst_GetNext(const KeyedListNode* node, KeyedListNode** next) {
  if (!node) return nullptr;
  if (next) *next = node->next;
  return node->data;
}

KeyedListNode* lst_FindNode(const KeyedList* list, ULONGLONG key, ULONGLONG subkey, KeyedListNode** previous) {
  if (previous) *previous = nullptr;
  if (!list) return nullptr;
  KeyedListNode* before = nullptr;
  for (KeyedListNode* node = list->head; node; node = node->next) {
    if (Matches(node, key, subkey)) {
      if (previous) *previous = before;
      return node;
    }
    before = node;
  }
  return nullptr;
}

void* lst_FindData(const KeyedList* list, ULONGLONG key, ULONGLONG subkey) {
  KeyedListNode* node = lst_FindNode(list, key, subkey, nullptr);
  return node ? node->data : nullptr;
}

int lst_RemoveKey(KeyedList* list, ULONGLONG key, ULONGLONG subkey) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = lst_FindNode(list, key, subkey, &previous);
  if (!node) return 0;
  Unlink(list, node, previous);
  return 1;
}

void* lst_GetAt(const KeyedList* list, LONG index) {
  KeyedListNode* node = NodeAt(list, index, nullptr);
  return node ? node->data : nullptr;
}

int lst_RemoveAt(KeyedList* list, LONG index) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = NodeAt(list, index, &previous);
  if (!node) return 0;
  Unlink(list, node, previous);
  return 1;
}

int lst_InsertAt(KeyedList* list, LONG position, ULONGLONG key, ULONGLONG subkey, void* data) {
  if (!list || !data) return 0;
  if (position == 0 && list->count == 0) return lst_AddHead(list, key, subkey, data);
  KeyedListNode* at = NodeAt(list, position, nullptr);
  if (!at) return 0;
  // One step older than the entry now at the index: between it and its successor towards the tail.
  return Link(list, &at->next, key, subkey, data);
}
