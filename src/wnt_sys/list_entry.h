#pragma once
// A doubly linked list threaded through its members, like the kernel's own
// list heads: inserting and removing never allocate, so both may happen under
// a spin lock. Each entry knows the object it belongs to. The caller
// serialises every use of one list.
namespace zyn::sys {

template <class T>
struct ListEntry {
  ListEntry* next = this;
  ListEntry* previous = this;
  T* owner = nullptr;  // null for a list head

  ListEntry() = default;
  ListEntry(const ListEntry&) = delete;
  ListEntry& operator=(const ListEntry&) = delete;

  bool empty() const { return next == this; }
  bool linked() const { return next != this; }

  void insert_tail(ListEntry& entry) {
    entry.next = this;
    entry.previous = previous;
    previous->next = &entry;
    previous = &entry;
  }

  // Unlinks this entry from whatever list holds it; an unlinked entry stays as it is.
  void remove() {
    previous->next = next;
    next->previous = previous;
    next = this;
    previous = this;
  }

  // Calls visit(T&) for every member, head to tail; stops when it returns true.
  template <class Visit>
  bool any_of(Visit visit) const {
    for (const ListEntry* entry = next; entry != this; entry = entry->next)
      if (visit(*entry->owner)) return true;
    return false;
  }
};

}  // namespace zyn::sys
