#pragma once
// Where the postal-code lookup asks. Not part of the saved configuration:
// the program always uses the defaults; tests point them at a local HTTPS
// double that trusts their own certificate authority.

#include <chrono>
#include <string>

namespace tessary::app {

struct CepServices {
  // Base addresses (scheme and host, no trailing "/") of the first and the
  // second service; both must be https.
  std::string first_base = "https://viacep.com.br";
  std::string second_base = "https://brasilapi.com.br";
  // PEM file of the certificate authorities to trust; empty for the system store.
  std::string ca_file;
  // Whole-request limit of each lookup request.
  std::chrono::milliseconds request_timeout{5'000};
};

}  // namespace tessary::app
