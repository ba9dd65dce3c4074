// The objects that pages hold: every web view has a table of them (images,
// menus and menu items), each under a number, its rid, that the page uses to
// name it in later calls. A page that goes away (reload, navigation) loses its
// table; an object still in use elsewhere (an installed menu) lives on in the
// shared ownership of its user. One web view's table holds at most
// MAX_TABLE_BYTES of pixels in all.
//
// Thread-safe: the plug-ins' handlers and the page-replaced observer use it
// on the main thread, the image commands' tasks on worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
  // The pixel bytes that the object holds, counted against its table's bound.
  virtual std::size_t held_bytes() const { return 0; }
};

using Rid = std::uint32_t;

// The largest rid; numbers are not reused within a run.
inline constexpr Rid MAX_RID = 0xFFFF'FFFF;

// The pixel bytes that one web view's table holds at most (256 MiB).
inline constexpr std::size_t MAX_TABLE_BYTES = std::size_t{256} * 1024 * 1024;

// A web view's table as one page holds it: an object made for a call of that
// page is added only while the same page is there, not to its successor's.
struct TablePage {
  std::string webview;
  std::uint64_t page = 0;
};

class ResourceTable {
 public:
  // The table of `webview` as its current page holds it.
  TablePage page_of(const std::string& webview) const;

  // Adds `object` to the table of `webview` under a new rid; refused, naming
  // the bound, when its pixels would take the table past MAX_TABLE_BYTES.
  tl::expected<Rid, std::string> add(const std::string& webview, std::shared_ptr<Resource> object);
  // The same for the page `page`; refused when that page has gone.
  tl::expected<Rid, std::string> add(const TablePage& page, std::shared_ptr<Resource> object);
  // Whether `bytes` more pixel bytes fit in the table of `webview` now; the
  // refusal names the bound.
  tl::expected<void, std::string> check_room(const std::string& webview, std::size_t bytes) const;

  // The rid of `object` (one that holds no pixels) in the table of
  // `webview`, adding it when absent.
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

  // How many objects the table of `webview` holds, and their pixel bytes.
  std::size_t size(const std::string& webview) const;
  std::size_t held_bytes(const std::string& webview) const;

 private:
  struct Table {
    std::map<Rid, std::shared_ptr<Resource>> objects;
    std::size_t bytes = 0;  // the pixel bytes of `objects`
  };

  // With lock_ held.
  tl::expected<void, std::string> room_for(const std::string& webview, std::size_t bytes) const;
  Rid insert(const std::string& webview, std::shared_ptr<Resource> object);

  mutable std::mutex lock_;
  std::map<std::string, Table, std::less<>> tables_;
  // How many pages each web view has dropped: the number of its current page.
  std::map<std::string, std::uint64_t, std::less<>> pages_;
  Rid last_ = 0;
};

}  // namespace lumivex::shell
