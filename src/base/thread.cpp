/*
 * Starts POSIX threads with a chosen stack size and a name kept in thread-local storage and given
 * to the system. spawn_thread puts the name and body in a heap Start record, which thread_entry
 * takes over on the new thread. Thread holds the handle and detaches it on destruction or
 * move-assignment when it was neither joined nor detached.
 */
#include "base/thread.h"

#include <cerrno>
#include <memory>
#include <utility>

namespace lumivex {
namespace {

// The calling thread's name as current_thread_name answers it; empty until set.
thread_local std::string t_thread_name;

struct Start {
  std::string name;
  std::function<void()> body;
};

void apply_system_name(const std::string& name) {
  // The system keeps at most 15 bytes; an unnamed thread is given the empty
  // name so that it does not show the creating thread's name.
  std::string cut = name.substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
}

void* thread_entry(void* raw) {
  // The record is owned here from the start, and freed once name and body are moved out, before
  // body runs.
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  t_thread_name = std::move(start->name);
  apply_system_name(t_thread_name);
  std::function<void()> body = std::move(start->body);
  start.reset();
  body();
  return nullptr;
}

}  // namespace

// The moved-from object is no longer joinable, so only one object joins or detaches the thread.
Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (joinable_) pthread_detach(handle_);
    handle_ = other.handle_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

Thread::~Thread() {
  if (joinable_) pthread_detach(handle_);
}

void Thread::join() {
  if (joinable_) {
    pthread_join(handle_, nullptr);
    joinable_ = false;
  }
}

void Thread::detach() {
  if (joinable_) {
    pthread_detach(handle_);
    joinable_ = false;
  }
}

tl::expected<Thread, int> spawn_thread(ThreadOptions options, std::function<void()> body) {
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr); err != 0) return tl::unexpected(err);
  // A stack_size of 0 gives kDefaultThreadStackSize.
  std::size_t stack = options.stack_size ? options.stack_size : kDefaultThreadStackSize;
  if (int err = pthread_attr_setstacksize(&attr, stack); err != 0) {
    pthread_attr_destroy(&attr);
    return tl::unexpected(err);
  }
  auto start = std::make_unique<Start>(Start{std::move(options.name), std::move(body)});
  pthread_t handle;
  int err = pthread_create(&handle, &attr, thread_entry, start.get());
  pthread_attr_destroy(&attr);
  if (err != 0) return tl::unexpected(err);
  // Released only after pthread_create succeeded; on each failure above the unique_ptr still frees
  // it.
  start.release();  // owned by the new thread now
  return Thread(handle);
}

void set_current_thread_name(std::string_view name) {
  t_thread_name.assign(name);
  apply_system_name(t_thread_name);
}

std::string_view current_thread_name() { return t_thread_name; }

}  // namespace lumivex
