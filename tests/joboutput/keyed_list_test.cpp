// Tests of the keyed list: order, insertion-order indexing, key lookup with the subkey wildcard, removal.
#include "joboutput/keyed_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace MIREL_UNITY_ID {

// A list that is destroyed at the end of the test, with three entries A, B, C added in that order.
class KeyedListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = lst_Create();
    ASSERT_NE(list_, nullptr);
  }
  // A null list also counts as destroyed and answers 1, so a test may destroy and recreate list_
  // itself as long as the member holds the current list or null at its end.
  void TearDown() override { EXPECT_EQ(lst_Destroy(&list_), 1); }

  // A and C share key 1 so that key searches meet a duplicate, and C is stored with the wildcard
  // itself as its subkey. Each entry goes in at the head, so a walk reads C, B, A while index 0 is
  // A.
  void AddABC() {
    ASSERT_EQ(lst_AddHead(list_, 1, 10, &a_), 1);
    ASSERT_EQ(lst_AddHead(list_, 2, 20, &b_), 1);
    ASSERT_EQ(lst_AddHead(list_, 1, LST_ANY_SUBKEY, &c_), 1);
  }

  // lst_GetFirst hands back the head's data and puts the following node in next, so a null next
  // ends the loop once the tail has been read.
  std::string Walk() const {
    std::string out;
    KeyedListNode* next = nullptr;
    for (void* d = lst_GetFirst(list_, &next); d; d = next ? lst_GetNext(next, &next) : nullptr) {
      out += *static_cast<char*>(d);
    }
    return out;
  }

  KeyedList* list_ = nullptr;
  char a_ = 'A', b_ = 'B', c_ = 'C';
};

TEST_F(KeyedListTest, NullAndEmptyListsAnswerWithoutEffect) {
  EXPECT_EQ(lst_GetCount(nullptr), -1);
  // An address that is not a node and is not dereferenced here: a call that wrote to the successor
  // out would change it.
  KeyedListNode* sentinel = reinterpret_cast<KeyedListNode*>(&a_);
  KeyedListNode* next = sentinel;
  EXPECT_EQ(lst_GetFirst(nullptr, &next), nullptr);
  EXPECT_EQ(lst_GetNext(nullptr, &next), nullptr);
  EXPECT_EQ(next, sentinel) << "the successor out stays untouched";
  EXPECT_EQ(lst_AddHead(nullptr, 0, 0, &a_), 0);
  EXPECT_EQ(lst_GetAt(nullptr, 0), nullptr);
  EXPECT_EQ(lst_RemoveAt(nullptr, 0), 0);
  EXPECT_EQ(lst_RemoveKey(nullptr, 0, 0), 0);
  EXPECT_EQ(lst_FindData(nullptr, 0, LST_ANY_SUBKEY), nullptr);

  // There are two kinds of null: a list pointer that holds null answers 1, while a null address of
  // that pointer answers 0.
  KeyedList* none = nullptr;
  EXPECT_EQ(lst_Destroy(&none), 1);
  EXPECT_EQ(lst_Destroy(nullptr), 0);

  EXPECT_EQ(lst_GetCount(list_), 0);
  EXPECT_EQ(lst_GetFirst(list_, &next), nullptr);
  EXPECT_EQ(next, sentinel);
  EXPECT_EQ(lst_GetAt(list_, 0), nullptr);
  EXPECT_EQ(lst_RemoveAt(list_, 0), 0);
  EXPECT_EQ(lst_AddHead(list_, 0, 0, nullptr), 0) << "null data is refused";
  EXPECT_EQ(lst_GetCount(list_), 0);
}

TEST_F(KeyedListTest, IteratesNewestFirstAndIndexesOldestFirst) {
  AddABC();
  EXPECT_EQ(lst_GetCount(list_), 3);
  EXPECT_EQ(Walk(), "CBA");
  EXPECT_EQ(lst_GetAt(list_, 0), &a_);
  EXPECT_EQ(lst_GetAt(list_, 1), &b_);
  EXPECT_EQ(lst_GetAt(list_, 2), &c_);
  EXPECT_EQ(lst_GetAt(list_, 3), nullptr);
  EXPECT_EQ(lst_GetAt(list_, -1), nullptr);

  // Indexes close up after a removal: without index 2 the entries A and B keep 0 and 1, and once
  // index 0 goes B moves down to 0, so index 1 then fails.
  EXPECT_EQ(lst_RemoveAt(list_, 2), 1) << "the newest entry is the head";
  EXPECT_EQ(Walk(), "BA");
  EXPECT_EQ(lst_RemoveAt(list_, 0), 1) << "the oldest entry is the tail";
  EXPECT_EQ(Walk(), "B");
  EXPECT_EQ(lst_RemoveAt(list_, 1), 0);
  EXPECT_EQ(lst_GetCount(list_), 1);
  EXPECT_EQ(a_, 'A') << "data is never touched";
}

TEST_F(KeyedListTest, RemovesTheNodeJustVisitedDuringAWalk) {
  AddABC();
  KeyedListNode* next = nullptr;
  std::string seen;
  for (void* d = lst_GetFirst(list_, &next); d; d = next ? lst_GetNext(next, &next) : nullptr) {
    seen += *static_cast<char*>(d);
    // Count minus one is the index of the head, the node just read: 2 for C, then 1 for B, then 0
    // for A. The walk goes on because next was taken before the removal.
    ASSERT_EQ(lst_RemoveAt(list_, lst_GetCount(list_) - 1), 1);
  }
  EXPECT_EQ(seen, "CBA");
  EXPECT_EQ(lst_GetCount(list_), 0);
}

TEST_F(KeyedListTest, FindsByKeyWithTheSubkeyWildcard) {
  AddABC();
  struct Case {
    const char* name;
    ULONGLONG key;
    ULONGLONG subkey;
    const char* expected;  // null: no match
    const char* previous;  // the node before the match, null for the head
  };
  // The search runs over C (1, wildcard), B (2, 20) and A (1, 10). The wildcard matches other
  // subkeys only when it is asked for; as a stored subkey it is an ordinary value, so 1 with 11
  // does not find C.
  const Case cases[] = {
      {"wildcard takes the newest of key 1", 1, LST_ANY_SUBKEY, "C", nullptr},
      {"exact subkey finds the older duplicate", 1, 10, "A", "B"},
      {"stored wildcard found only by the wildcard", 1, 11, nullptr, nullptr},
      {"second key", 2, 20, "B", "C"},
      {"other subkey of key 2", 2, 21, nullptr, nullptr},
      {"unknown key", 3, LST_ANY_SUBKEY, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-null so that a search that left the out alone would show.
    KeyedListNode* previous = reinterpret_cast<KeyedListNode*>(&a_);
    KeyedListNode* node = lst_FindNode(list_, c.key, c.subkey, &previous);
    void* data = lst_FindData(list_, c.key, c.subkey);
    if (!c.expected) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(previous, nullptr) << "the out is cleared before the search";
      continue;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(*static_cast<char*>(node->data), *c.expected);
    EXPECT_EQ(data, node->data);
    if (c.previous) {
      ASSERT_NE(previous, nullptr);
      EXPECT_EQ(*static_cast<char*>(previous->data), *c.previous);
    } else {
      EXPECT_EQ(previous, nullptr);
    }
  }
}

TEST_F(KeyedListTest, RemoveKeyTakesTheNewestMatchOnly) {
  AddABC();
  EXPECT_EQ(lst_RemoveKey(list_, 1, LST_ANY_SUBKEY), 1);
  EXPECT_EQ(Walk(), "BA");
  EXPECT_EQ(lst_RemoveKey(list_, 1, 99), 0);
  EXPECT_EQ(lst_RemoveKey(list_, 1, 10), 1) << "a tail node after the head";
  EXPECT_EQ(Walk(), "B");
  EXPECT_EQ(lst_GetCount(list_), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Insertion at an index: the new entry takes the index, later ones move up; an empty list takes index 0 only.
TEST_F(KeyedListTest, InsertsAtAnIndexInInsertionOrder) {
  char x = 'X';
  EXPECT_EQ(lst_InsertAt(nullptr, 0, 0, 0, &x), 0);
  EXPECT_EQ(lst_InsertAt(list_, 1, 0, 0, &x), 0) << "no entry at 1 of an empty list";
  EXPECT_EQ(lst_InsertAt(list_, 0, 0, 0, nullptr), 0);
  ASSERT_EQ(lst_InsertAt(list_, 0, 7, 5, &x), 1) << "the first entry of an empty list";
  EXPECT_EQ(lst_GetAt(list_, 0), &x);
  EXPECT_EQ(lst_FindData(list_, 7, 5), &x);
  ASSERT_EQ(lst_RemoveAt(list_, 0), 1);

  struct Case {
    LONG position;
    int result;
    const char* order;  // oldest first after the insertion
  };
  // Position 3 equals the count and is refused: insertion needs an entry already at that index, so
  // it cannot append a newest entry. At 1, X takes B's index and B and C move to 2 and 3.
  const Case cases[] = {{0, 1, "XABC"}, {1, 1, "AXBC"}, {2, 1, "ABXC"}, {3, 0, "ABC"}, {-1, 0, "ABC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // Each case starts from a fresh A, B, C, since a successful insertion would shift the indexes
    // of the next.
    ASSERT_EQ(lst_Destroy(&list_), 1);
    list_ = lst_Create();
    ASSERT_NE(list_, nullptr);
    AddABC();
    EXPECT_EQ(lst_InsertAt(list_, c.position, 9, 9, &x), c.result);
    std::string order;
    for (LONG i = 0; i < lst_GetCount(list_); ++i) order += *static_cast<char*>(lst_GetAt(list_, i));
    EXPECT_EQ(order, c.order);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
