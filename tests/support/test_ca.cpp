#include "support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

namespace tav::testing {
namespace {

KeyPtr new_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("test CA: key generation failed");
  return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("test CA: bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `subject`'s key, valid from a minute ago for a day.
CertPtr new_cert(EVP_PKEY* subject_key, std::string_view common_name) {
  static std::atomic<long> serial{1};
  CertPtr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), subject_key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  std::string cn(common_name);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return cert;
}

bool is_ipv4(std::string_view host) {
  in_addr addr;
  return inet_pton(AF_INET, std::string(host).c_str(), &addr) == 1;
}

}  // namespace

TestCa::TestCa(std::string_view name) : key_(new_key()), cert_(new_cert(key_.get(), name)) {
  X509_set_issuer_name(cert_.get(), X509_get_subject_name(cert_.get()));
  add_ext(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_ext(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(cert_.get(), cert_.get(), NID_subject_key_identifier, "hash");
  X509_sign(cert_.get(), key_.get(), EVP_sha256());
}

ServerCert TestCa::issue(std::string_view host) const {
  KeyPtr key = new_key();
  CertPtr cert = new_cert(key.get(), host);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert_.get()));
  add_ext(cert.get(), cert_.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert.get(), cert_.get(), NID_key_usage, "critical,digitalSignature");
  add_ext(cert.get(), cert_.get(), NID_ext_key_usage, "serverAuth");
  add_ext(cert.get(), cert_.get(), NID_authority_key_identifier, "keyid");
  std::string san = (is_ipv4(host) ? "IP:" : "DNS:") + std::string(host);
  add_ext(cert.get(), cert_.get(), NID_subject_alt_name, san.c_str());
  X509_sign(cert.get(), key_.get(), EVP_sha256());
  return ServerCert{std::move(key), std::move(cert)};
}

std::string TestCa::cert_pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert_.get());
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

void TestCa::write_cert(const std::filesystem::path& path) const {
  std::ofstream(path, std::ios::binary) << cert_pem();
}

}  // namespace tav::testing
