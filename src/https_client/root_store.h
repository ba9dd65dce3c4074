// Root authorities parsed once into the TLS library's certificate store, so
// that many calls can be verified against them without parsing the PEM text
// again for every connection (the built-in set holds about 150 roots).
//
// A RootStore is immutable once made; it may be used by calls on any thread
// and lives as long as its last copy. It holds certificates only: no
// connection, session or other state of a call.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

struct x509_store_st;  // the TLS library's certificate store

namespace lumivex::https {

class RootStore {
 public:
  // Parses every certificate of `pem`. Fails with "no certificate" when the
  // text holds none, or with the reason when one cannot be read.
  static tl::expected<RootStore, std::string> parse(std::string_view pem);

  x509_store_st* get() const { return store_.get(); }

 private:
  explicit RootStore(std::shared_ptr<x509_store_st> store) : store_(std::move(store)) {}
  std::shared_ptr<x509_store_st> store_;
};

}  // namespace lumivex::https
