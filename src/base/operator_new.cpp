// The global operator new and delete of the application's executables: an
// allocation that cannot be had ends the process through
// allocation_failure() with the size that was asked for, on whatever thread
// asked, instead of an uncaught std::bad_alloc. The nothrow forms still
// answer null, as their callers expect (the standard library's temporary
// buffers fall back to smaller ones). An installed new-handler is still
// called before giving up.
//
// Linked into each executable as an object library (replacing operator new
// only works from the program itself); sanitizer builds leave it out and keep
// their allocator's own report.
#include <cstdlib>
#include <new>

#include "base/fatal.h"

namespace {

// Memory for `size` bytes at `alignment` (0: malloc's own), trying again
// after each call of the new-handler; null once there is none.
void* allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    void* memory = nullptr;
    if (alignment == 0) {
      memory = std::malloc(size);
    } else if (::posix_memalign(&memory, alignment < sizeof(void*) ? sizeof(void*) : alignment,
                                size) != 0) {
      memory = nullptr;
    }
    if (memory != nullptr) return memory;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    handler();
  }
}

void* allocate_or_stop(std::size_t size, std::size_t alignment) {
  void* memory = allocate(size, alignment);
  if (memory == nullptr) lumivex::allocation_failure(size);
  return memory;
}

// A new-handler may throw std::bad_alloc; the nothrow forms answer null then.
void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

std::size_t bytes(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void* operator new(std::size_t size) { return allocate_or_stop(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_stop(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_stop(size, bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_stop(size, bytes(alignment));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, bytes(alignment));
}

// Everything above comes from malloc or posix_memalign, which free() takes back.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
