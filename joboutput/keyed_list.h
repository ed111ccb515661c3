// The keyed list: a singly linked list of caller-owned data pointers filed under a 64-bit key and subkey.
//
// Kept with the job output (not the user-interface core) because the fax send-list packing of every build
// variant walks and fills it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

// Subkey of a query that matches any stored subkey.
constexpr ULONGLONG LST_ANY_SUBKEY = 0xFFFF;

// One entry; the list owns the node, never the data.
struct KeyedListNode {
  ULONGLONG key;
  ULONGLONG subkey;
  KeyedListNode* next;  // the next older node, or null at the tail
  void* data;
};
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(KeyedListNode) == 32);
static_assert(offsetof(KeyedListNode, next) == 16 && offsetof(KeyedListNode, data) == 24);
#endif

struct KeyedList {
  LONG count;
  KeyedListNode* head;  // the newest node, or null
};

// A new empty list; null when memory runs out. Destroy it with lst_Destroy.
[[nodiscard]] KeyedList* lst_Create();
// Frees every node and the header and clears *list: 1; 1 when *list is already null; 0 for a null address.
int lst_Destroy(KeyedList** list);
// Links a new node at the head: 1; 0 for a null list, null data or no memory (nothing changes).
[[nodiscard]] int lst_AddHead(KeyedList* list, ULONGLONG key, ULONGLONG subkey, void* data);
// The number of nodes; -1 for a null list.
LONG lst_GetCount(const KeyedList* list);
// Data of the head node and its successor in *next; null for a null or empty list (*next untouched).
void* lst_GetFirst(const KeyedList* list, KeyedListNode** next);
// Data of the node and its successor in *next; null for a null node (*next untouched).
void* lst_GetNext(const KeyedListNode* node, KeyedListNode** next);
// First node from the head matching key and subkey (LST_ANY_SUBKEY: any subkey); *previous (optional, set to
// null first) receives the node before it, null when the match is the head.
KeyedListNode* lst_FindNode(const KeyedList* list, ULONGLONG key, ULONGLONG subkey, KeyedListNode** previous);
// Data of the first match as lst_FindNode finds it; null when none.
void* lst_FindData(const KeyedList* list, ULONGLONG key, ULONGLONG subkey);
// Unlinks and frees the first match: 1; 0 for a null list or no match.
int lst_RemoveKey(KeyedList* list, ULONGLONG key, ULONGLONG subkey);
// Index in insertion order: 0 is the oldest entry (the tail), count - 1 the newest (the head).
void* lst_GetAt(const KeyedList* list, LONG index);
int lst_RemoveAt(KeyedList* list, LONG index);
// Links a new node so that it takes insertion-order index `position`; the entries from that index on move up by
// one. Needs an entry at the index, except that position 0 of an empty list makes the new node the only one.
// 1; 0 for a null list, null data, a position without an entry or no memory (nothing changes).
[[nodiscard]] int lst_InsertAt(KeyedList* list, LONG position, ULONGLONG key, ULONGLONG subkey, void* data);
