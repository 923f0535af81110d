/*
 * Implements the shared store as a chain of heap records behind a head with key 0. Adding walks
 * the whole chain, which both rejects a duplicate key and finds the tail. Removal and destruction
 * go through Release, where a record's own callback decides what becomes of its data.
 */
#include "gui/property_list.h"

#include <cstdlib>
#include <cstring>

namespace {

// Indexed by key, so the order must follow the PROP_ values; a new last key also needs the bound
// in PropertyRecordName raised.
static const char* const kRecordNames[] = {
    "",                 // 0 the head
    "Bit Rate",         // PROP_BIT_RATE
    "Bit Rate Binary",  // PROP_BIT_RATE_INDEX
    "First Frame",      // PROP_FIRST_FRAME
    "Split Window",     // PROP_SPLIT_PAGE
    "Merge Window",     // PROP_JOIN_PAGE
    "Help Window",      // PROP_HELP_PAGE
    "About Window",     // PROP_ABOUT_PAGE
};

// The callback comes first because it is handed the record and its name, which free() ends.
void Release(PropertyRecord* record) {
  if (record->release) {
    record->release(record, record->data, record->key, record->name);
  }
  free(record);
}

}  // namespace

PropertyRecord* PropertyListCreate(void* data, ReleaseFn release,
                                   PropertyKey key, const char* name) {
  PropertyRecord* record =
      static_cast<PropertyRecord*>(calloc(1, sizeof(PropertyRecord)));
  if (!record) return nullptr;
  record->key = key;
  if (name) {
    // Copies at most 19 characters; calloc has zeroed the twentieth, so a cut name is still
    // terminated.
    strncpy(record->name, name, sizeof(record->name) - 1);
  }
  record->data = data;
  record->release = release;
  return record;
}

bool PropertyListAdd(PropertyList list, void* data, ReleaseFn release,
                     PropertyKey key, const char* name) {
  if (!list) return false;
  PropertyRecord* tail = list;
  for (PropertyRecord* r = list; r; r = r->next) {
    if (r->key == key) return false;
    tail = r;
  }
  PropertyRecord* record = PropertyListCreate(data, release, key, name);
  if (!record) return false;
  record->previous = tail;
  tail->next = record;
  return true;
}

bool PropertyListRemove(PropertyList list, PropertyKey key) {
  // Starting after the head keeps the head in place and guarantees that `previous` is set below.
  // `list` must not be null.
  PropertyRecord* r = list->next;
  while (r && r->key != key) r = r->next;
  if (!r) return false;
  r->previous->next = r->next;
  if (r->next) r->next->previous = r->previous;
  Release(r);
  return true;
}

void* PropertyListFind(PropertyList list, PropertyKey key) {
  for (PropertyRecord* r = list; r; r = r->next) {
    if (r->key == key) return r->data;
  }
  return nullptr;
}

void PropertyListDestroy(PropertyList list) {
  PropertyRecord* r = list;
  while (r) {
    // Read before Release frees the record that holds it.
    PropertyRecord* next = r->next;
    Release(r);
    r = next;
  }
}

bool PropertyKeyOwnsData(PropertyKey key) {
  return key == PROP_BIT_RATE || key == PROP_BIT_RATE_INDEX ||
         key == PROP_FIRST_FRAME;
}

void ReleasePropertyData(PropertyRecord* record, void* data, PropertyKey key,
                         char* name) {
  if (PropertyKeyOwnsData(key)) free(data);
}

const char* PropertyRecordName(PropertyKey key) {
  if (key <= 0 || key > PROP_ABOUT_PAGE) return "";
  return kRecordNames[key];
}

bool PropertyListSetInt(PropertyList list, PropertyKey key, int32_t value) {
  // PropertyListAdd refuses a key that is present, so the old record has to go first.
  if (PropertyListFind(list, key)) PropertyListRemove(list, key);
  int32_t* cell = static_cast<int32_t*>(calloc(1, sizeof(int32_t)));
  if (!cell) return false;
  *cell = value;
  if (!PropertyListAdd(list, cell, ReleasePropertyData, key,
                       PropertyRecordName(key))) {
    // The failed add did not take the cell over, so it is freed here.
    free(cell);
    return false;
  }
  return true;
}
