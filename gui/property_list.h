#ifndef QUARNEL_GUI_PROPERTY_LIST_H_
#define QUARNEL_GUI_PROPERTY_LIST_H_

#include <cstdint>

// The program's one shared store: a doubly linked list of named records
// under small integer keys. It carries the page windows and the analysis of
// the chosen source between the parts of the program. Not thread-safe: every
// change happens on the window thread.

typedef int32_t PropertyKey;

enum : PropertyKey {
  PROP_BIT_RATE = 1,        // int32 cell: bit rate in kbps
  PROP_BIT_RATE_INDEX = 2,  // int32 cell: bitrate index of the first frame
  PROP_FIRST_FRAME = 3,     // int32 cell: offset of the first audio frame
  PROP_SPLIT_PAGE = 4,      // window handle
  PROP_JOIN_PAGE = 5,
  PROP_HELP_PAGE = 6,
  PROP_ABOUT_PAGE = 7,
};

struct PropertyRecord;

// Called when a record leaves the list, with the record still intact: the
// record, its data, its key and its name. What happens to the data is the
// callback's decision; the list frees the record itself afterwards.
typedef void (*ReleaseFn)(PropertyRecord* record, void* data, PropertyKey key,
                          char* name);

struct PropertyRecord {
  PropertyKey key;
  char name[20];  // at most 19 characters and a NUL; longer names are cut
  void* data;
  PropertyRecord* next;
  PropertyRecord* previous;
  ReleaseFn release;
};

// A pointer to the list's head record, a sentinel with key 0 that is never
// removed.
typedef PropertyRecord* PropertyList;

// A new unlinked record, or null when the allocation fails. Called once with
// (null, null, 0, null) to make the head of the list.
PropertyRecord* PropertyListCreate(void* data, ReleaseFn release,
                                   PropertyKey key, const char* name);
// Appends a record. False when `list` is null, the key is present already
// (key 0 always is: the head holds it) or the allocation fails; the list is
// then unchanged and the data stays the caller's.
bool PropertyListAdd(PropertyList list, void* data, ReleaseFn release,
                     PropertyKey key, const char* name);
// Unlinks the first record after the head with `key`, calls its release
// callback and frees it. False when there is none.
bool PropertyListRemove(PropertyList list, PropertyKey key);
// The data of the record with `key`, or null.
void* PropertyListFind(PropertyList list, PropertyKey key);
// Releases and frees every record, the head first. `list` may be null.
void PropertyListDestroy(PropertyList list);
// Whether the records of `key` own their data: keys 1 to 3, whose int32
// cells are on the heap; the window handles of the others are not the
// list's.
bool PropertyKeyOwnsData(PropertyKey key);
// Release callback of keys 1 to 3: frees their heap cell. Does nothing for
// a key that does not own its data.
void ReleasePropertyData(PropertyRecord* record, void* data, PropertyKey key,
                         char* name);

// The record name of a key ("Bit Rate", "Split Window", ...), or "" for a
// key not in use.
const char* PropertyRecordName(PropertyKey key);
// Replaces the int32 value of key 1, 2 or 3: removes the old record, if any,
// and adds a new zero-filled cell holding `value`. False when the cell or the
// record cannot be allocated; an old value is then gone.
bool PropertyListSetInt(PropertyList list, PropertyKey key, int32_t value);

#endif  // QUARNEL_GUI_PROPERTY_LIST_H_
