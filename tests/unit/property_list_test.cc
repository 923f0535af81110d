/*
 * Drives a doubly linked list of keyed records whose first record is a sentinel with key 0. The
 * release callbacks here write what they are given into the global g_released, and the tests read
 * that log to learn which records were let go, in what order and with which arguments. Fixture
 * tests start with an empty list and a cleared log. The tests without the fixture create and
 * destroy their own lists, so they can look at what destruction itself reports.
 */
#include "gui/property_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The arguments of one callback call. The name is copied so that it can be read after the record
// is gone, while data is kept only as an address to compare.
struct Released {
  PropertyKey key;
  void* data;
  std::string name;
  // True when the callback got a pointer to the record's own name field, not to another string
  // with the same text.
  bool name_is_records;
};
// Global because a release callback takes no context argument. A test that counts entries has to
// start from a cleared log.
std::vector<Released> g_released;

void CountRelease(PropertyRecord* record, void* data, PropertyKey key,
                  char* name) {
  g_released.push_back({key, data, name, name == record->name});
}

// Counts, then frees like the program's own callback.
void CountAndFree(PropertyRecord* record, void* data, PropertyKey key,
                  char* name) {
  CountRelease(record, data, key, name);
  ReleasePropertyData(record, data, key, name);
}

class PropertyListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_released.clear();
    list_ = PropertyListCreate(nullptr, nullptr, 0, nullptr);
    ASSERT_NE(list_, nullptr);
  }
  // Records still listed here run their callbacks after the test body's locals are gone.
  // CountRelease copes because it stores the data address without reading through it, and the
  // entries it adds are dropped by the next SetUp.
  void TearDown() override { PropertyListDestroy(list_); }

  // Walks forward from the head and checks each back link on the way, so comparing the keys also
  // tests the links in both directions. The head's key 0 comes first in the result.
  std::vector<PropertyKey> Keys() const {
    std::vector<PropertyKey> keys;
    const PropertyRecord* prev = nullptr;
    for (const PropertyRecord* r = list_; r; prev = r, r = r->next) {
      EXPECT_EQ(r->previous, prev) << "key " << r->key;
      keys.push_back(r->key);
    }
    return keys;
  }

  PropertyList list_ = nullptr;
  int pages_[4] = {};
};

TEST_F(PropertyListTest, HeadIsAnEmptySentinel) {
  EXPECT_EQ(list_->key, 0);
  EXPECT_STREQ(list_->name, "");
  EXPECT_EQ(list_->data, nullptr);
  EXPECT_EQ(list_->release, nullptr);
  EXPECT_EQ(list_->next, nullptr);
  EXPECT_EQ(list_->previous, nullptr);
}

// Key 0 belongs to the head, so a caller must not be able to duplicate it, unlink it or look it
// up. The refused add does not run its callback either.
TEST_F(PropertyListTest, KeyZeroCannotBeAddedRemovedOrFound) {
  EXPECT_FALSE(PropertyListAdd(list_, &pages_[0], CountRelease, 0, "x"));
  EXPECT_FALSE(PropertyListRemove(list_, 0));
  EXPECT_EQ(PropertyListFind(list_, 0), nullptr);
  EXPECT_EQ(Keys(), std::vector<PropertyKey>{0});
  EXPECT_TRUE(g_released.empty());
}

TEST_F(PropertyListTest, AddsInOrderAndRefusesAPresentKey) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(PropertyListAdd(list_, &pages_[i], nullptr, PROP_SPLIT_PAGE + i,
                                PropertyRecordName(PROP_SPLIT_PAGE + i)));
  }
  int other = 0;
  // A refused add changes nothing: key 5 keeps its old data, null callback and name. CountRelease
  // is not run, so the rejected data stays with the caller.
  EXPECT_FALSE(
      PropertyListAdd(list_, &other, CountRelease, PROP_JOIN_PAGE, "New"));
  EXPECT_EQ(PropertyListFind(list_, PROP_JOIN_PAGE), &pages_[1]);
  EXPECT_EQ(list_->next->next->release, nullptr);
  EXPECT_STREQ(list_->next->next->name, "Merge Window");
  EXPECT_EQ(Keys(), (std::vector<PropertyKey>{0, 4, 5, 6, 7}));
  EXPECT_FALSE(PropertyListAdd(nullptr, &other, nullptr, 1, "x"));
  EXPECT_TRUE(g_released.empty());
}

TEST_F(PropertyListTest, RemoveUnlinksThenReleasesTheIntactRecord) {
  int a = 0, b = 0, c = 0;
  PropertyListAdd(list_, &a, CountRelease, 1, "One");
  // The null name is stored as an empty string, which the release of key 2 shows below.
  PropertyListAdd(list_, &b, CountRelease, 2, nullptr);
  PropertyListAdd(list_, &c, nullptr, 3, "Three");

  EXPECT_FALSE(PropertyListRemove(list_, 9));
  EXPECT_TRUE(g_released.empty());

  // Key 2 sits between two records, so the key walk below also checks that key 3 now points back
  // to key 1.
  EXPECT_TRUE(PropertyListRemove(list_, 2));
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0].key, 2);
  EXPECT_EQ(g_released[0].data, &b);
  EXPECT_EQ(g_released[0].name, "");
  EXPECT_TRUE(g_released[0].name_is_records);
  EXPECT_EQ(Keys(), (std::vector<PropertyKey>{0, 1, 3}));
  EXPECT_FALSE(PropertyListRemove(list_, 2));

  // The tail, without a callback: nobody is told.
  EXPECT_TRUE(PropertyListRemove(list_, 3));
  EXPECT_EQ(g_released.size(), 1u);
  EXPECT_EQ(Keys(), (std::vector<PropertyKey>{0, 1}));
  EXPECT_EQ(PropertyListFind(list_, 1), &a);
  EXPECT_EQ(PropertyListFind(list_, 3), nullptr);
}

TEST_F(PropertyListTest, NamesAreCutToNineteenCharacters) {
  int a = 0;
  // The text has 26 characters and the record keeps the first 19. The later string of exactly 19
  // is kept whole, which pins the limit from both sides.
  ASSERT_TRUE(PropertyListAdd(list_, &a, CountRelease, 1,
                              "A name of twenty-six chars"));
  EXPECT_STREQ(list_->next->name, "A name of twenty-si");
  PropertyRecord* r =
      PropertyListCreate(nullptr, nullptr, 8, "0123456789012345678");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "0123456789012345678");
  PropertyListDestroy(r);
}

TEST(PropertyList, DestroyReleasesInOrderHeadFirst) {
  g_released.clear();
  PropertyListDestroy(nullptr);
  PropertyList head_only =
      PropertyListCreate(nullptr, CountRelease, 0, nullptr);
  PropertyListDestroy(head_only);
  ASSERT_EQ(g_released.size(), 1u);  // a head with a callback is released too
  g_released.clear();

  PropertyList list = PropertyListCreate(nullptr, nullptr, 0, nullptr);
  int pages[4];
  for (int i = 0; i < 4; ++i) {
    PropertyListAdd(list, &pages[i], nullptr, PROP_SPLIT_PAGE + i, "page");
  }
  for (PropertyKey key :
       {PROP_BIT_RATE_INDEX, PROP_BIT_RATE, PROP_FIRST_FRAME}) {
    // The cell comes from the heap because CountAndFree passes it on to ReleasePropertyData, which
    // frees the data of these three keys.
    PropertyListAdd(list, calloc(1, 4), CountAndFree, key,
                    PropertyRecordName(key));
  }
  PropertyListDestroy(list);
  // The head, four pages and three cells are destroyed, but only the cells have a callback, so
  // three entries appear, in the order of adding.
  ASSERT_EQ(g_released.size(), 3u);
  EXPECT_EQ(g_released[0].key, PROP_BIT_RATE_INDEX);
  EXPECT_EQ(g_released[1].key, PROP_BIT_RATE);
  EXPECT_EQ(g_released[2].key, PROP_FIRST_FRAME);
  EXPECT_EQ(g_released[1].name, "Bit Rate");
}

TEST(PropertyList, ReleasePropertyDataFreesOnlyTheSourceCells) {
  // The cells of the source's records are the list's; the head and the
  // pages' window handles are not.
  static const struct {
    PropertyKey key;
    bool owns;
  } kCases[] = {
      {0, false},
      {PROP_BIT_RATE, true},
      {PROP_BIT_RATE_INDEX, true},
      {PROP_FIRST_FRAME, true},
      {PROP_SPLIT_PAGE, false},
      {PROP_JOIN_PAGE, false},
      {PROP_HELP_PAGE, false},
      {PROP_ABOUT_PAGE, false},
      {8, false},
      {-1, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PropertyKeyOwnsData(c.key), c.owns) << c.key;
  }
  // A list's cells go with it (the sanitizer build's leak check sees any
  // that stays), and a page's handle is left alone.
  PropertyList list = PropertyListCreate(nullptr, nullptr, 0, nullptr);
  int page = 7;
  // The page gets the freeing callback on purpose: its data is a local variable, so the key alone
  // must keep it from being freed.
  ASSERT_TRUE(PropertyListAdd(list, &page, ReleasePropertyData, PROP_SPLIT_PAGE,
                              "page"));
  for (PropertyKey key :
       {PROP_BIT_RATE_INDEX, PROP_BIT_RATE, PROP_FIRST_FRAME}) {
    ASSERT_TRUE(PropertyListSetInt(list, key, 1));
  }
  PropertyListDestroy(list);
  EXPECT_EQ(page, 7);
}

TEST_F(PropertyListTest, SetIntReplacesAndMovesToTheTail) {
  for (int i = 0; i < 4; ++i) {
    PropertyListAdd(list_, &pages_[i], nullptr, PROP_SPLIT_PAGE + i, "page");
  }
  ASSERT_TRUE(PropertyListSetInt(list_, PROP_BIT_RATE_INDEX, 9));
  ASSERT_TRUE(PropertyListSetInt(list_, PROP_BIT_RATE, 128));
  ASSERT_TRUE(PropertyListSetInt(list_, PROP_FIRST_FRAME, 0));
  // Setting a present key drops its record and appends a new one. The integer keys stood as 2, 1,
  // 3 after the pages, and this call makes them 2, 3, 1.
  ASSERT_TRUE(PropertyListSetInt(list_, PROP_BIT_RATE, 320));
  EXPECT_EQ(Keys(), (std::vector<PropertyKey>{0, 4, 5, 6, 7, 2, 3, 1}));
  EXPECT_EQ(*static_cast<int32_t*>(PropertyListFind(list_, PROP_BIT_RATE)),
            320);
  EXPECT_EQ(
      *static_cast<int32_t*>(PropertyListFind(list_, PROP_BIT_RATE_INDEX)), 9);
  EXPECT_EQ(*static_cast<int32_t*>(PropertyListFind(list_, PROP_FIRST_FRAME)),
            0);
  for (const PropertyRecord* r = list_; r; r = r->next) {
    // Picks keys 1 to 3, the records SetInt made. The head and the pages, keys 4 to 7, were added
    // with other names and no callback.
    if (r->key <= PROP_FIRST_FRAME && r->key > 0) {
      EXPECT_EQ(r->release, ReleasePropertyData);
      EXPECT_STREQ(r->name, PropertyRecordName(r->key));
    }
  }
}

// Keys outside 1 to 7 give an empty string, not null, so the result can be used as text unchecked.
TEST(PropertyList, RecordNames) {
  static const struct {
    PropertyKey key;
    const char* name;
  } kCases[] = {
      {0, ""},
      {PROP_BIT_RATE, "Bit Rate"},
      {PROP_BIT_RATE_INDEX, "Bit Rate Binary"},
      {PROP_FIRST_FRAME, "First Frame"},
      {PROP_SPLIT_PAGE, "Split Window"},
      {PROP_JOIN_PAGE, "Merge Window"},
      {PROP_HELP_PAGE, "Help Window"},
      {PROP_ABOUT_PAGE, "About Window"},
      {8, ""},
      {-1, ""},
  };
  for (const auto& c : kCases) EXPECT_STREQ(PropertyRecordName(c.key), c.name);
}

}  // namespace
