#pragma once
// Ed25519 signatures of updates in the minisign text format, so maintainers
// can use any tool that speaks it. A public-key file has two lines:
//   untrusted comment: minisign public key <KEY ID>
//   base64("Ed" + 8-byte key id + 32-byte public key)
// and a signature file four:
//   untrusted comment: <free text>
//   base64(algorithm + key id + 64-byte signature)
//   trusted comment: <text>
//   base64(64-byte signature of the first signature and the trusted comment)
// The algorithm "Ed" signs the file itself, "ED" its BLAKE2b-512 digest.
// The launcher carries the public-key file, and manifests carry the
// signature file, each as one base64 text.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mbl::signing {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, 32> key{};
};

struct SecretKey {
  KeyId id{};
  std::array<std::uint8_t, 64> key{};  // seed and public half, as libsodium keeps it
};

struct KeyPair {
  PublicKey public_key;
  SecretKey secret_key;
};

enum class Algorithm { plain, prehashed };

// A fresh key pair with a random key id.
KeyPair generate_key_pair();

// The key id as minisign shows it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

std::string public_key_file(const PublicKey& key);
std::expected<PublicKey, std::string> read_public_key_file(std::string_view text);

// Base64 of a whole text (the form built in or carried by manifests).
std::string base64_text(std::string_view text);
std::expected<std::string, std::string> unbase64_text(std::string_view base64);

// The signature file of `data`. The trusted comment must be one line.
std::expected<std::string, std::string> sign(std::string_view data, const SecretKey& key,
                                             Algorithm algorithm, std::string_view trusted_comment,
                                             std::string_view untrusted_comment =
                                                 "signature from the MossBell updater key");

// Checks a signature file against `data` and `key`: the key id, the
// signature of the data and the signature of the trusted comment.
std::expected<void, std::string> verify(std::string_view data, std::string_view signature_file,
                                        const PublicKey& key);

}  // namespace mbl::signing
