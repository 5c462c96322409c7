/*
 * Manages the storage behind a typed context: it allocates with the type's size and alignment,
 * zeroes the memory before running the type's constructor, and runs the destructor before freeing
 * with the same alignment. A get() with the wrong type reports a verifier violation and then
 * aborts.
 */
#include "platform/kernel/context.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel/verifier.h"

namespace zyn::kf {

Context::Context(const ContextType& type) : type_(type) {
  // An empty type allocates nothing, so storage_ stays null and the destructor skips the cleanup.
  if (type_.empty()) return;
  storage_ = ::operator new(type_.size_, std::align_val_t(type_.alignment_));
  std::memset(storage_, 0, type_.size_);
  type_.construct_(storage_);
}

Context::~Context() {
  if (storage_ == nullptr) return;
  type_.destroy_(storage_);
  ::operator delete(storage_, std::align_val_t(type_.alignment_));
}

void Context::check(bool matches) const {
  if (matches) return;
  report_violation(Violation::WrongContextType,
                   type_.empty() ? "the object carries no context" : "the object carries a context of another type");
  std::abort();
}

}  // namespace zyn::kf
