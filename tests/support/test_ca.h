#pragma once

#include <filesystem>
#include <string>

namespace tessary::test {

// A certificate authority and a server certificate for 127.0.0.1 / ::1 /
// localhost, made in memory with OpenSSL the first time they are asked for.
// The CA certificate is also written to a PEM file in a private temporary
// folder, which clients under test are told to trust; the folder is removed
// when the process ends.
struct TestCertificates {
  std::string ca_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
  std::filesystem::path ca_file;
};

// The process-wide set; thread-safe; aborts the test process when OpenSSL
// cannot build it (nothing could run without it).
const TestCertificates& test_certificates();

}  // namespace tessary::test
