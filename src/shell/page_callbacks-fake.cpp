/*
 * Records page calls in a mutex-guarded vector for tests, instead of running them in a page.
 * call_listener() builds the object a listener would receive and records it through call(). take()
 * empties the record.
 */
#include "shell/page_callbacks-fake.h"

#include <utility>

namespace lumivex::shell {

void FakePageCallbackService::call(const Caller& registrant, std::uint64_t id,
                                   nlohmann::json value) {
  std::lock_guard guard(lock_);
  calls_.push_back({registrant, id, std::move(value)});
}

void FakePageCallbackService::call_listener(const Caller& registrant, std::uint64_t id,
                                            std::shared_ptr<const PageEvent> event,
                                            std::uint64_t listener) {
  // parse() with exceptions disabled yields a discarded value, rather than throwing, for text that
  // is not JSON.
  call(registrant, id,
       {{"event", nlohmann::json::parse(event->name, nullptr, false)},
        {"id", listener},
        {"payload", nlohmann::json::parse(event->payload, nullptr, false)}});
}

std::vector<RecordedPageCall> FakePageCallbackService::take() {
  std::lock_guard guard(lock_);
  return std::exchange(calls_, {});
}

}  // namespace lumivex::shell
