/*
 * Keeps, behind one mutex, a map from web view to its table of objects and their pixel byte total,
 * plus a per-web-view page counter. Public methods take lock_ and then call room_for and insert,
 * which assume it is held. Rids come from the single counter last_, shared by all web views, so a
 * rid is handed out at most once in a run, even across tables. drop_page empties a table and also
 * bumps its page number, which is how an add made with an older TablePage learns its page has
 * gone.
 */
#include "shell/plugins/resource_table.h"

#include "base/fatal.h"

namespace lumivex::shell {
namespace {

std::string unknown(Rid rid) {
  return fmt::format("resource id {} is not known (never made or already closed)", rid);
}

// Returns a pointer to the mapped value or null, with the constness of Map, so const methods get a
// const pointer and close gets a mutable one.
template <class Map>
auto* entry(Map& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

TablePage ResourceTable::page_of(const std::string& webview) const {
  std::lock_guard guard(lock_);
  const std::uint64_t* page = entry(pages_, webview);
  return {webview, page == nullptr ? 0 : *page};
}

tl::expected<Rid, std::string> ResourceTable::add(const std::string& webview,
                                                  std::shared_ptr<Resource> object) {
  std::lock_guard guard(lock_);
  return room_for(webview, object->held_bytes()).map([&] {
    return insert(webview, std::move(object));
  });
}

tl::expected<Rid, std::string> ResourceTable::add(const TablePage& page,
                                                  std::shared_ptr<Resource> object) {
  std::lock_guard guard(lock_);
  const std::uint64_t* current = entry(pages_, page.webview);
  // A missing counter counts as page 0, as in page_of; after one drop_page the counter is 1, so a
  // TablePage taken before it still says 0, and the object is refused rather than put in the
  // successor page's table.
  if ((current == nullptr ? 0 : *current) != page.page) {
    return tl::unexpected(std::string("the page that asked for the object has gone"));
  }
  return room_for(page.webview, object->held_bytes()).map([&] {
    return insert(page.webview, std::move(object));
  });
}

tl::expected<void, std::string> ResourceTable::check_room(const std::string& webview,
                                                          std::size_t bytes) const {
  std::lock_guard guard(lock_);
  return room_for(webview, bytes);
}

tl::expected<void, std::string> ResourceTable::room_for(const std::string& webview,
                                                        std::size_t bytes) const {
  const Table* table = entry(tables_, webview);
  std::size_t held = table == nullptr ? 0 : table->bytes;
  // Written as a subtraction from the bound so that bytes plus held is never computed. Example:
  // with 200 MiB held, 56 MiB fits exactly and one byte more is refused.
  if (bytes > MAX_TABLE_BYTES - held) {
    return tl::unexpected(fmt::format(
        "the page's images would hold more than the limit of {} bytes (256 MiB) of pixels",
        MAX_TABLE_BYTES));
  }
  return {};
}

Rid ResourceTable::insert(const std::string& webview, std::shared_ptr<Resource> object) {
  // A run that makes four billion objects is not a page author's use: the
  // process ends rather than reuse a number a page may still hold.
  if (last_ == MAX_RID) unrecoverable_stop("the page objects' resource ids are used up");
  // Pre-increment makes the first rid 1, never 0, matching the 1..MAX_RID range that the close
  // command accepts.
  Rid rid = ++last_;
  Table& table = tables_[webview];
  table.bytes += object->held_bytes();
  table.objects.emplace(rid, std::move(object));
  return rid;
}

Rid ResourceTable::rid_of(const std::string& webview, const std::shared_ptr<Resource>& object) {
  std::lock_guard guard(lock_);
  if (const Table* table = entry(tables_, webview)) {
    // A linear scan by pointer identity, so repeated calls with the same object give the same rid
    // instead of adding it twice.
    for (const auto& [rid, held] : table->objects) {
      if (held == object) return rid;
    }
  }
  return insert(webview, object);
}

tl::expected<std::shared_ptr<Resource>, std::string> ResourceTable::find(const std::string& webview,
                                                                         Rid rid) const {
  std::lock_guard guard(lock_);
  const Table* table = entry(tables_, webview);
  if (table == nullptr) return tl::unexpected(unknown(rid));
  auto found = table->objects.find(rid);
  if (found == table->objects.end()) return tl::unexpected(unknown(rid));
  return found->second;
}

tl::expected<void, std::string> ResourceTable::close(const std::string& webview, Rid rid) {
  // Declared before the guard, so it is destroyed after the guard unlocks; if this was the last
  // reference, the object's destructor runs outside the lock.
  std::shared_ptr<Resource> closed;  // released after the lock
  std::lock_guard guard(lock_);
  Table* table = entry(tables_, webview);
  if (table == nullptr) return tl::unexpected(unknown(rid));
  auto found = table->objects.find(rid);
  if (found == table->objects.end()) return tl::unexpected(unknown(rid));
  closed = std::move(found->second);
  table->bytes -= closed->held_bytes();
  table->objects.erase(found);
  return {};
}

void ResourceTable::drop_page(const std::string& webview) {
  Table dropped;  // released after the lock
  std::lock_guard guard(lock_);
  if (auto table = tables_.find(webview); table != tables_.end()) {
    dropped = std::move(table->second);
    tables_.erase(table);
  }
  // Bumped even when the web view had no table, so any TablePage taken before this call stops
  // matching.
  ++pages_[webview];
}

std::size_t ResourceTable::size(const std::string& webview) const {
  std::lock_guard guard(lock_);
  const Table* table = entry(tables_, webview);
  return table == nullptr ? 0 : table->objects.size();
}

std::size_t ResourceTable::held_bytes(const std::string& webview) const {
  std::lock_guard guard(lock_);
  const Table* table = entry(tables_, webview);
  return table == nullptr ? 0 : table->bytes;
}

}  // namespace lumivex::shell
