// A PageCallbackService for tests without a display: it records every call, in
// order, instead of running it in a page. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_callbacks.h"

namespace lumivex::shell {

struct RecordedPageCall {
  Caller registrant;
  std::uint64_t callback = 0;
  nlohmann::json value;
};

class FakePageCallbackService final : public PageCallbackService {
 public:
  void call(const Caller& registrant, std::uint64_t id, nlohmann::json value) override;
  // Recorded as the value that the page makes of it.
  void call_listener(const Caller& registrant, std::uint64_t id,
                     std::shared_ptr<const PageEvent> event, std::uint64_t listener) override;

  // The calls made so far, and forgets them.
  std::vector<RecordedPageCall> take();

 private:
  std::mutex lock_;
  std::vector<RecordedPageCall> calls_;
};

}  // namespace lumivex::shell
