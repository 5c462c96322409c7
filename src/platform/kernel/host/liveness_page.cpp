/*
 * Puts a robust, process-shared pthread mutex at the start of a shared-memory page and keeps it
 * locked on a dedicated holder thread. The constructor maps the page, initializes the mutex,
 * starts the holder and waits for held_, so a finished constructor leaves the mutex held. release
 * sets released_, which lets the holder unlock. The destructor releases, joins and then unmaps.
 * Clients get new read-only descriptors of the same memory.
 */
#include "platform/kernel/host/liveness_page.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>
#include <system_error>

#include "platform/kernel/host/liveness_word.h"
#include "platform/shared_memory.h"

namespace zyn::khost {

namespace hp = host_protocol;

// The page's word is the mutex's lock word, where the system writes when the
// holder dies.
static_assert(offsetof(pthread_mutex_t, __data.__lock) == hp::kLivenessWordOffset);
// The whole mutex has to fit inside the mapped page.
static_assert(sizeof(pthread_mutex_t) <= hp::kLivenessPageSize);

namespace {

// Reads errno, so callers must set it before calling.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void make_robust_shared_mutex(void* place) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  // The mutex is constructed in place at the page's first byte, which is the word clients read.
  const int error = pthread_mutex_init(new (place) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (error != 0) {
    // pthread calls return their error instead of setting errno, so it is copied there for fail.
    errno = error;
    fail("liveness page mutex");
  }
}

}  // namespace

LivenessPage::LivenessPage() {
  memfd_ = platform::make_shared_memory("zyn-host-liveness", hp::kLivenessPageSize);
  if (memfd_ < 0) fail("liveness page");
  page_ = ::mmap(nullptr, hp::kLivenessPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
  if (page_ == MAP_FAILED) {
    // Saved because close may overwrite errno before the exception is made.
    const int error = errno;
    ::close(memfd_);
    errno = error;
    fail("liveness page mapping");
  }
  make_robust_shared_mutex(page_);
  // Started only after the mutex exists.
  holder_ = std::thread([this] { hold(); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return held_; });
}

LivenessPage::~LivenessPage() {
  // Must precede join: otherwise hold waits forever for released_.
  release();
  holder_.join();
  ::munmap(page_, hp::kLivenessPageSize);
  ::close(memfd_);
}

void LivenessPage::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

int LivenessPage::read_only_descriptor() const { return platform::reopen_read_only(memfd_); }

void LivenessPage::hold() {
  auto* page_mutex = static_cast<pthread_mutex_t*>(page_);
  // Locked on the holder thread, since the mutex belongs to the thread that locks it and must be
  // unlocked by that same thread.
  pthread_mutex_lock(page_mutex);
  std::unique_lock lock(mutex_);
  held_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return released_; });
  pthread_mutex_unlock(page_mutex);
}

}  // namespace zyn::khost
