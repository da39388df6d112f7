/*
 * Implements Ed25519 signing and checking in the minisign format on top of libsodium. Keys and
 * signatures are stored as base64 of a two-byte tag, the 8-byte key id, and then the key or
 * signature bytes. sign writes the four-line file. verify parses that file and checks three
 * things: the key id, the signature over the data (or over its BLAKE2b-512 digest for "ED"), and a
 * second signature that binds the trusted comment to the first. Key generation, signing and
 * verifying each call ensure_sodium first.
 */
#include "updater/signature.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "utils/crash.h"

namespace mbl::signing {
namespace {

// The byte layouts below depend on these libsodium sizes, so a build with other sizes fails to
// compile instead of misreading bytes.
static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SECRETKEYBYTES == 64 &&
              crypto_sign_BYTES == 64);

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Tag (2) + key id (8) + signature (64) = 74 decoded bytes.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;
// Tag (2) + key id (8) + public key (32) = 42 decoded bytes.
constexpr std::size_t kKeyLineBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

void ensure_sodium() {
  // A negative result means libsodium cannot be used at all, so the process stops instead of
  // continuing without crypto.
  if (sodium_init() < 0) panic("libsodium cannot start");
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string encode(const unsigned char* data, std::size_t size) {
  // ENCODED_LEN includes a trailing NUL, which bin2base64 writes and the pop_back below removes.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// Strict decoding: padding as written, nothing before or after.
std::optional<std::string> decode(std::string_view text) {
  // Decoded base64 is never longer than its text, so a buffer of text.size() bytes is always
  // enough.
  std::string out(text.size(), '\0');
  std::size_t size = 0;
  const char* end = nullptr;
  // Comparing end with the text's end rejects anything after the valid base64, such as a stray
  // space.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(size);
  return out;
}

// Lines without their end ("\n" or "\r\n"); a final line end is optional.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  // Empty input gives no lines. "a\nb\n" gives two lines, not three, because the loop stops once
  // the text is used up; "a\n\nb" keeps its empty middle line.
  while (!text.empty()) {
    const auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

std::array<unsigned char, crypto_generichash_BYTES_MAX> blake2b_512(std::string_view data) {
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
  // This is unkeyed BLAKE2b with the full 64-byte output, the digest that the "ED" algorithm
  // signs.
  crypto_generichash(digest.data(), digest.size(), bytes(data), data.size(), nullptr, 0);
  return digest;
}

}  // namespace

KeyPair generate_key_pair() {
  ensure_sodium();
  KeyPair pair;
  crypto_sign_keypair(pair.public_key.key.data(), pair.secret_key.key.data());
  randombytes_buf(pair.public_key.id.data(), pair.public_key.id.size());
  // Both halves carry the same id, so a signature made with the secret key names the public key
  // that checks it.
  pair.secret_key.id = pair.public_key.id;
  return pair;
}

std::string key_id_text(const KeyId& id) {
  // minisign reads the id as a little-endian number and prints it in hex.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are printed from last to first, so an id whose first byte is 0x01 and whose other bytes
  // are zero prints as 0000000000000001.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out += kHex[*it >> 4];
    out += kHex[*it & 0xf];
  }
  return out;
}

std::string public_key_file(const PublicKey& key) {
  std::string line = "Ed";
  line.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
  line.append(reinterpret_cast<const char*>(key.key.data()), key.key.size());
  // The key id in the first line is informational only; read_public_key_file ignores everything
  // after the untrusted prefix.
  return std::string(kUntrusted) + "minisign public key " + key_id_text(key.id) + "\n" +
         encode(bytes(line), line.size()) + "\n";
}

std::expected<PublicKey, std::string> read_public_key_file(std::string_view text) {
  const auto malformed = std::unexpected(std::string("the public key is malformed"));
  const auto l = lines(text);
  // Exactly two lines are required, so any blank line after the final newline makes the file fail.
  if (l.size() != 2 || !l[0].starts_with(kUntrusted)) return malformed;
  const auto raw = decode(l[1]);
  // Keys accept only the "Ed" tag. The id sits at bytes 2 to 9 and the key at bytes 10 to 41.
  if (!raw || raw->size() != kKeyLineBytes || raw->substr(0, 2) != "Ed") return malformed;
  PublicKey key;
  std::copy_n(bytes(*raw) + 2, key.id.size(), key.id.begin());
  std::copy_n(bytes(*raw) + 10, key.key.size(), key.key.begin());
  return key;
}

std::string base64_text(std::string_view text) { return encode(bytes(text), text.size()); }

std::expected<std::string, std::string> unbase64_text(std::string_view base64) {
  auto out = decode(base64);
  if (!out) return std::unexpected(std::string("not a base64 text"));
  return *out;
}

std::expected<std::string, std::string> sign(std::string_view data, const SecretKey& key, Algorithm algorithm,
                                             std::string_view trusted_comment,
                                             std::string_view untrusted_comment) {
  // A line break in either comment would add lines, and verify's four-line check would then reject
  // the file.
  for (auto comment : {trusted_comment, untrusted_comment})
    if (comment.find_first_of("\r\n") != std::string_view::npos)
      return std::unexpected(std::string("a signature comment must be one line"));
  ensure_sodium();
  // The tag records what was signed: "Ed" means the raw data, "ED" means its 64-byte digest.
  std::string line = algorithm == Algorithm::plain ? "Ed" : "ED";
  line.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
  std::array<unsigned char, crypto_sign_BYTES> signature;
  if (algorithm == Algorithm::plain) {
    crypto_sign_detached(signature.data(), nullptr, bytes(data), data.size(), key.key.data());
  } else {
    const auto digest = blake2b_512(data);
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), key.key.data());
  }
  line.append(reinterpret_cast<const char*>(signature.data()), signature.size());

  // The global signature covers the data signature followed by the trusted comment, so the comment
  // cannot be moved onto another signature.
  std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
  global_message += trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global;
  crypto_sign_detached(global.data(), nullptr, bytes(global_message), global_message.size(), key.key.data());

  return std::string(kUntrusted) + std::string(untrusted_comment) + "\n" + encode(bytes(line), line.size()) +
         "\n" + std::string(kTrusted) + std::string(trusted_comment) + "\n" + encode(global.data(), global.size()) +
         "\n";
}

std::expected<void, std::string> verify(std::string_view data, std::string_view signature_file,
                                        const PublicKey& key) {
  ensure_sodium();
  const auto malformed = std::unexpected(std::string("the signature is malformed"));
  const auto l = lines(signature_file);
  // The first and third lines need their prefixes; the text of the untrusted comment is never
  // checked.
  if (l.size() != 4 || !l[0].starts_with(kUntrusted) || !l[2].starts_with(kTrusted)) return malformed;
  const auto line = decode(l[1]);
  const auto global = decode(l[3]);
  if (!line || line->size() != kSignatureLineBytes || !global || global->size() != crypto_sign_BYTES)
    return malformed;

  const std::string_view algorithm = std::string_view(*line).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED")
    return std::unexpected("unsupported signature algorithm \"" + std::string(algorithm) + "\"");
  KeyId id;
  std::copy_n(bytes(*line) + 2, id.size(), id.begin());
  // The error names both ids, showing which key made the file.
  if (id != key.id)
    return std::unexpected("the signature was made with key " + key_id_text(id) + ", not with the trusted key " +
                           key_id_text(key.id));

  const unsigned char* signature = bytes(*line) + 10;
  // The tag read above decides what the signature covers: the raw data for "Ed", its BLAKE2b-512
  // digest for "ED".
  const bool good = algorithm == "Ed"
                        ? crypto_sign_verify_detached(signature, bytes(data), data.size(), key.key.data()) == 0
                        : crypto_sign_verify_detached(signature, blake2b_512(data).data(), crypto_generichash_BYTES_MAX,
                                                      key.key.data()) == 0;
  if (!good) return std::unexpected(std::string("the signature does not match the file"));

  std::string global_message(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  // The trusted comment is taken exactly as written after its prefix, without the line end that
  // lines() removed, matching what sign appended.
  global_message += l[2].substr(kTrusted.size());
  // This check runs only after the data signature passes, so an altered file reports the data
  // error first.
  if (crypto_sign_verify_detached(bytes(*global), bytes(global_message), global_message.size(), key.key.data()) != 0)
    return std::unexpected(std::string("the trusted comment of the signature does not verify"));
  return {};
}

}  // namespace mbl::signing
