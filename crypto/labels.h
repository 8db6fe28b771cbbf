#pragma once
// Fixed labels of the derivations. Chosen once and never changed: every
// stored verifier, local recovery wrapping and compared fingerprint depends
// on them, so a different value orphans existing vaults.

#include <string_view>

namespace tessary::crypto::labels {

// HKDF-SHA256 salt and info of the local unlock verifier.
inline constexpr std::string_view kVerifierSalt = "tessary-vrfy-v1";
inline constexpr std::string_view kVerifierInfo = "local-unlock-verifier";

// HKDF-SHA256 salt and info of the key derived from a local recovery code.
inline constexpr std::string_view kRecoveryCode = "tessary-local-recovery-v1";

// First field hashed into a public-key fingerprint phrase.
inline constexpr std::string_view kFingerprint = "tessary-key-fingerprint-v1";

static_assert(kVerifierSalt.size() == 15);
static_assert(kVerifierInfo.size() == 21);
static_assert(kRecoveryCode.size() == 25);
static_assert(kFingerprint.size() == 26);

}  // namespace tessary::crypto::labels
