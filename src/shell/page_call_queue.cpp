/*
 * Holds per-web-view batches of page calls behind one mutex, and writes a batch as the JSON text
 * and script a page runs. add() appends to a web view's batch, creating it at the end if needed,
 * and reports whether it started a pending flush. take() hands out every batch and clears that
 * flag. hold_flush() sets the flag without scheduling anything. take_for() and drop() remove a
 * single web view's batch.
 */
#include "shell/page_call_queue.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

namespace lumivex::shell {

bool PageCallQueue::add(const std::string& webview, PageCall call) {
  std::lock_guard guard(lock_);
  auto batch = std::find_if(batches_.begin(), batches_.end(),
                            [&](const PageCallBatch& b) { return b.webview == webview; });
  if (batch == batches_.end()) {
    batches_.push_back({webview, {}});
    batch = std::prev(batches_.end());
  }
  batch->calls.push_back(std::move(call));
  // Only the first add since the last take() returns true, so one scheduled flush serves a whole
  // burst of calls.
  bool schedule = !flush_pending_;
  flush_pending_ = true;
  return schedule;
}

std::vector<PageCallBatch> PageCallQueue::take() {
  std::lock_guard guard(lock_);
  flush_pending_ = false;
  return std::exchange(batches_, {});
}

void PageCallQueue::hold_flush() {
  std::lock_guard guard(lock_);
  flush_pending_ = true;
}

std::vector<PageCall> PageCallQueue::take_for(const std::string& webview) {
  std::lock_guard guard(lock_);
  auto batch = std::find_if(batches_.begin(), batches_.end(),
                            [&](const PageCallBatch& b) { return b.webview == webview; });
  if (batch == batches_.end()) return {};
  std::vector<PageCall> calls = std::move(batch->calls);
  batches_.erase(batch);
  return calls;
}

void PageCallQueue::drop(const std::string& webview) {
  std::lock_guard guard(lock_);
  std::erase_if(batches_, [&](const PageCallBatch& b) { return b.webview == webview; });
}

std::string page_call_batch(const std::vector<PageCall>& calls) {
  // The values are one-line JSON texts already: the batch is joined, not
  // written again.
  std::string batch = "[";
  for (std::size_t i = 0; i < calls.size();) {
    if (batch.size() > 1) batch += ',';
    const PageCall& call = calls[i];
    if (!call.event) {
      batch += '[' + std::to_string(call.callback) + ',' + call.value + ']';
      ++i;
      continue;
    }
    // The name goes in as its text; the payload goes in as a JSON string holding its text.
    // Following calls that share this PageEvent pointer are compared by pointer, not by content.
    // Example: callbacks 5, 6, 7 with listeners 1, 2, 3 become [0,name,payload,[5,1,6,2,7,3]].
    batch += "[0," + call.event->name + ',' + page_value_text(call.event->payload) + ",[";
    // The inner loop advances i, which is why the outer for has no increment.
    for (std::size_t first = i; i < calls.size() && calls[i].event == call.event; ++i) {
      if (i > first) batch += ',';
      batch += std::to_string(calls[i].callback) + ',' + std::to_string(calls[i].listener);
    }
    batch += "]]";
  }
  batch += ']';
  return batch;
}

std::string page_call_script(const std::vector<PageCall>& calls) {
  // The batch goes as JSON text in a string literal, parsed in the page: the
  // engine parses JSON text several times faster than the same values
  // written as script.
  nlohmann::json text = page_call_batch(calls);
  return "(function (b) { var i = window.__LUMIVEX_INTERNALS__; if (i) i.runCallbacks(b); })(" +
         text.dump() + ");";
}

}  // namespace lumivex::shell
