#include "shell/plugins/resource_table.h"

#include "base/fatal.h"

namespace lumivex::shell {
namespace {

std::string unknown(Rid rid) {
  return fmt::format("resource id {} is not known (never made or already closed)", rid);
}

}  // namespace

Rid ResourceTable::add(const std::string& webview, std::shared_ptr<Resource> object) {
  // A run that makes four billion objects is not a page author's use: the
  // process ends rather than reuse a number a page may still hold.
  if (last_ == MAX_RID) unrecoverable_stop("the page objects' resource ids are used up");
  Rid rid = ++last_;
  tables_[webview].emplace(rid, std::move(object));
  return rid;
}

Rid ResourceTable::rid_of(const std::string& webview, const std::shared_ptr<Resource>& object) {
  if (auto table = tables_.find(webview); table != tables_.end()) {
    for (const auto& [rid, held] : table->second) {
      if (held == object) return rid;
    }
  }
  return add(webview, object);
}

tl::expected<std::shared_ptr<Resource>, std::string> ResourceTable::find(const std::string& webview,
                                                                         Rid rid) const {
  auto table = tables_.find(webview);
  if (table == tables_.end()) return tl::unexpected(unknown(rid));
  auto found = table->second.find(rid);
  if (found == table->second.end()) return tl::unexpected(unknown(rid));
  return found->second;
}

tl::expected<void, std::string> ResourceTable::close(const std::string& webview, Rid rid) {
  auto table = tables_.find(webview);
  if (table == tables_.end() || table->second.erase(rid) == 0) {
    return tl::unexpected(unknown(rid));
  }
  return {};
}

void ResourceTable::drop_page(const std::string& webview) { tables_.erase(webview); }

std::size_t ResourceTable::size(const std::string& webview) const {
  auto table = tables_.find(webview);
  return table == tables_.end() ? 0 : table->second.size();
}

}  // namespace lumivex::shell
