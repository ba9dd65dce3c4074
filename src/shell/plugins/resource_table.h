// The objects that pages hold: every web view has a table of them (images,
// menus and menu items), each under a number, its rid, that the page uses to
// name it in later calls. A page that goes away (reload, navigation) loses its
// table; an object still in use elsewhere (an installed menu) lives on in the
// shared ownership of its user.
//
// Main thread only: the plug-ins' handlers and the page-replaced observer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <tl/expected.hpp>

namespace lumivex::shell {

// Anything a page can hold by rid.
class Resource {
 public:
  virtual ~Resource() = default;
  // What the object is, for refusals ("an image", "a menu item").
  virtual std::string_view description() const = 0;
};

using Rid = std::uint32_t;

// The largest rid; numbers are not reused within a run.
inline constexpr Rid MAX_RID = 0xFFFF'FFFF;

class ResourceTable {
 public:
  // Adds `object` to the table of `webview` under a new rid.
  Rid add(const std::string& webview, std::shared_ptr<Resource> object);
  // The rid of `object` in the table of `webview`, adding it when absent.
  Rid rid_of(const std::string& webview, const std::shared_ptr<Resource>& object);

  // The object under `rid` in the table of `webview`, or a refusal naming the
  // rid ("resource id 7 is not known (never made or already closed)").
  tl::expected<std::shared_ptr<Resource>, std::string> find(const std::string& webview,
                                                            Rid rid) const;

  // The object as a `T`, or a refusal naming the rid and what it holds.
  template <class T>
  tl::expected<std::shared_ptr<T>, std::string> find_as(const std::string& webview, Rid rid,
                                                        std::string_view wanted) const {
    return find(webview, rid)
        .and_then([&](const std::shared_ptr<Resource>& object)
                      -> tl::expected<std::shared_ptr<T>, std::string> {
          auto typed = std::dynamic_pointer_cast<T>(object);
          if (typed == nullptr) {
            return tl::unexpected(
                fmt::format("resource id {} is {}, not {}", rid, object->description(), wanted));
          }
          return typed;
        });
  }

  // Drops the table's reference to `rid`; a refusal when it has none.
  tl::expected<void, std::string> close(const std::string& webview, Rid rid);

  // Drops the whole table of `webview` (its page has gone).
  void drop_page(const std::string& webview);

  // How many objects the table of `webview` holds.
  std::size_t size(const std::string& webview) const;

 private:
  std::map<std::string, std::map<Rid, std::shared_ptr<Resource>>, std::less<>> tables_;
  Rid last_ = 0;
};

}  // namespace lumivex::shell
