// Calls into pages waiting for the main thread: native code adds calls of a
// page's callback numbers from any thread; the main thread takes them in
// batches, one batch per web view in call order, and runs each batch in its
// page with one script. Calls for a web view whose document went are dropped.
//
// PageCallQueue is thread-safe. page_call_script() is pure.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/page_callbacks.h"

namespace lumivex::shell {

// A call with a value, or a call as one listener of an event.
struct PageCall {
  std::uint64_t callback = 0;
  std::string value;                       // as page_value_text() writes it
  std::shared_ptr<const PageEvent> event;  // set for a listener's call
  std::uint64_t listener = 0;              // the listener's id
};

struct PageCallBatch {
  std::string webview;  // label
  std::vector<PageCall> calls;
};

class PageCallQueue {
 public:
  // Queues one call. True when no flush is pending yet: the caller then
  // schedules one (a take() on the main thread).
  bool add(const std::string& webview, PageCall call);
  // Every queued call, grouped by web view (in the order the web views were
  // first called), each group in call order. Ends the pending flush.
  std::vector<PageCallBatch> take();
  // Counts a flush as pending without one being scheduled, for a caller on
  // the main thread that calls take() itself right after (a bridge call,
  // around its dispatch): calls added until then schedule no flush.
  void hold_flush();
  // The calls queued for `webview`, in call order, taken out of the queue
  // (a pending flush still runs, for the others).
  std::vector<PageCall> take_for(const std::string& webview);
  // Forgets the calls queued for `webview` (its document went).
  void drop(const std::string& webview);

 private:
  std::mutex lock_;
  std::vector<PageCallBatch> batches_;
  bool flush_pending_ = false;
};

// `calls` as the JSON text that the bridge script's runCallbacks() takes, on
// one line: an array of [number, value] for a call with a value, and of
// [0, name, payload JSON text, [number, listener id, ...]] for the calls of
// listeners of one event that follow each other, so that an event with many
// listeners carries its name and payload once. Numbers that the document did
// not register are ignored there, so a call meant for an earlier document
// never reaches a later one.
std::string page_call_batch(const std::vector<PageCall>& calls);
// The script that runs `calls` in a page through runCallbacks().
std::string page_call_script(const std::vector<PageCall>& calls);

}  // namespace lumivex::shell
