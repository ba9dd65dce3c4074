// RootStore on OpenSSL, the TLS library under libcurl on this platform.
#include "https_client/root_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <fmt/format.h>

namespace lumivex::https {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

std::string last_tls_error() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return "unreadable certificate";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

tl::expected<RootStore, std::string> RootStore::parse(std::string_view pem) {
  std::shared_ptr<x509_store_st> store(X509_STORE_new(), &X509_STORE_free);
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!store || !bio) return tl::make_unexpected(std::string("out of memory"));
  int count = 0;
  for (;;) {
    X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (certificate == nullptr) break;
    const int added = X509_STORE_add_cert(store.get(), certificate);
    X509_free(certificate);
    if (added != 1) return tl::make_unexpected(last_tls_error());
    ++count;
  }
  // The loop ends at the end of the text (a "no start line" error) or at a
  // certificate that cannot be read.
  const unsigned long stop = ERR_peek_last_error();
  if (stop != 0 && ERR_GET_REASON(stop) != PEM_R_NO_START_LINE) {
    return tl::make_unexpected(last_tls_error());
  }
  ERR_clear_error();
  if (count == 0) return tl::make_unexpected(std::string("no certificate"));
  // The verification rules libcurl applies to a store it fills itself.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return RootStore(std::move(store));
}

}  // namespace lumivex::https
