// A certificate authority made at test start with libcrypto, and server
// certificates it signs, for local HTTPS servers that stand in for network
// peers. Certificates are checked for real: clients trust the CA through the
// test executable's extra CA file.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tav::testing {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// A server's certificate and private key.
struct ServerCert {
  KeyPtr key;
  CertPtr cert;
};

class TestCa {
 public:
  // A new P-256 key and a self-signed CA certificate valid for a day.
  explicit TestCa(std::string_view name = "Tavella Test CA");

  // A certificate for `host` (an IPv4 address or a DNS name, put in the
  // subject alternative names) signed by this CA.
  ServerCert issue(std::string_view host) const;
  // The CA certificate as PEM, written to `path`.
  void write_cert(const std::filesystem::path& path) const;
  std::string cert_pem() const;

 private:
  KeyPtr key_;
  CertPtr cert_;
};

}  // namespace tav::testing
