/*
 * Builds a small certificate chain with OpenSSL: a self-signed CA and a server certificate signed
 * by it, both on fresh P-256 keys. The first call of test_certificates constructs one static
 * Holder, which creates keys and certificates, adds extensions, signs, and turns the results into
 * PEM text. Later calls return the same set. The CA is also saved to a file whose folder lives as
 * long as the Holder.
 */
#include "tests/support/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace tessary::test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Aborts instead of throwing, so a half-built set never reaches a test.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "test certificates: %s\n", what);
  std::abort();
}

void require(bool ok, const char* what) {
  if (!ok) die(what);
}

Key new_key() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  require(key != nullptr, "key generation failed");
  return key;
}

// The context gives OpenSSL both certificates: "hash" is computed from the subject's public key,
// and "keyid" is copied from the issuer. The key must therefore already be set on cert, and the
// issuer must already have its subject key identifier.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  require(ext != nullptr, "bad extension");
  require(X509_add_ext(cert, ext, -1) == 1, "cannot add extension");
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

Cert new_cert(EVP_PKEY* key, std::string_view common_name, long serial) {
  Cert cert(X509_new());
  require(cert != nullptr, "X509_new failed");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from one hour ago, so a slightly slow clock still accepts it, until seven days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.data()),
                             static_cast<int>(common_name.size()), -1, 0);
  return cert;
}

// Must come last, after all extensions, because the signature covers the whole certificate body.
// Passing the same certificate as cert and issuer makes it self-signed. X509_sign returns the
// signature's size, hence the test for more than zero.
void sign(X509* cert, X509* issuer, EVP_PKEY* issuer_key) {
  require(X509_set_issuer_name(cert, X509_get_subject_name(issuer)) == 1, "issuer");
  require(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "signing failed");
}

// The memory belongs to the BIO, so the text is copied out before the caller's BIO is freed.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string cert_pem(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  require(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM write");
  return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM key write");
  return bio_text(bio.get());
}

std::filesystem::path private_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessary-ca.XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
  return pattern;
}

struct Holder {
  TestCertificates certs;
  Holder() {
    Key ca_key = new_key();
    Cert ca = new_cert(ca_key.get(), "Tessary Test CA", 1);
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server's authority key identifier below is taken from this one, so it has to exist
    // first.
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    sign(ca.get(), ca.get(), ca_key.get());

    Key server_key = new_key();
    Cert server = new_cert(server_key.get(), "127.0.0.1", 2);
    add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // Clients match the address they dial against these names, so a test server can be reached by
    // either loopback address or by localhost.
    add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
    add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    sign(server.get(), ca.get(), ca_key.get());

    certs.ca_pem = cert_pem(ca.get());
    certs.server_cert_pem = cert_pem(server.get());
    certs.server_key_pem = key_pem(server_key.get());
    certs.ca_file = private_temp_dir() / "ca.pem";
    std::ofstream out(certs.ca_file, std::ios::binary);
    out << certs.ca_pem;
    // Flushing here brings out a write error that would otherwise stay in the buffer until the
    // stream closes.
    require(static_cast<bool>(out.flush()), "cannot write CA file");
  }
  // Runs at normal process exit, since the only Holder is static; the folder holds just ca.pem.
  ~Holder() {
    std::error_code ignored;
    std::filesystem::remove_all(certs.ca_file.parent_path(), ignored);
  }
};

}  // namespace

const TestCertificates& test_certificates() {
  static const Holder holder;
  return holder.certs;
}

}  // namespace tessary::test
