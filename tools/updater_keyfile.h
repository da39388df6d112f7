/*
 * Seals the updater signing secret key into a two-line text file, opens it again, reads the
 * password for it, and reads whole files as bytes. seal_secret_key derives a box key from the
 * password and a fresh random salt with Argon2id, encrypts the key under a random nonce, and packs
 * tag, id, salt, work limits, nonce and ciphertext into one base64 line under a comment line.
 * open_secret_key undoes this, taking the work limits from the file itself rather than from
 * current constants. libsodium must be initialised before sealing or opening.
 */
#pragma once
// The maintainers' secret signing key on disk: never in clear. The key is
// sealed with a key derived from a password (Argon2id, then XSalsa20-Poly1305):
//   untrusted comment: MossBell updater secret key <KEY ID>
//   base64("Ed" + key id + salt + opslimit + memlimit + nonce + sealed key)
// The password comes from MOSSBELL_UPDATER_PASSWORD when that is set (for
// release scripts), otherwise from the terminal with echo off.
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "updater/signature.h"

namespace mbl::tools {

// A set environment variable wins even when it is empty. With no terminal the result is an empty
// string, which a caller cannot tell apart from an empty typed password.
inline std::string read_password(const char* prompt) {
  if (const char* env = std::getenv("MOSSBELL_UPDATER_PASSWORD")) return env;
  std::FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) return {};
  std::fputs(prompt, tty);
  std::fflush(tty);
  termios old{};
  const bool quiet = tcgetattr(fileno(tty), &old) == 0;
  // Echo is turned off only if the terminal settings could be read, and the same settings are
  // restored afterwards; TCSAFLUSH also discards input typed before the prompt.
  if (quiet) {
    termios silent = old;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(tty), TCSAFLUSH, &silent);
  }
  std::string password;
  // Input ends at a newline or end of file; a carriage return is kept as part of the password.
  for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';) password += static_cast<char>(c);
  if (quiet) tcsetattr(fileno(tty), TCSAFLUSH, &old);
  std::fputs("\n", tty);
  std::fclose(tty);
  return password;
}

namespace detail {

// Writes the value as 8 bytes, least significant first: 0x0102 becomes 02 01 00 00 00 00 00 00.
// get_u64 reads p[7] first, so it rebuilds the same value.
inline void put_u64(std::string& out, unsigned long long v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
inline unsigned long long get_u64(const unsigned char* p) {
  unsigned long long v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The ciphertext is the 64 key bytes plus the authentication tag.
constexpr std::size_t kSealedBytes = crypto_secretbox_MACBYTES + 64;
// The 2-byte tag, 8-byte id, salt, two 8-byte limits, nonce and ciphertext; open_secret_key
// rejects any other decoded length.
constexpr std::size_t kLineBytes =
    2 + 8 + crypto_pwhash_SALTBYTES + 8 + 8 + crypto_secretbox_NONCEBYTES + kSealedBytes;

// Returns false when crypto_pwhash fails, for example when the memory limit cannot be allocated.
inline bool derive(unsigned char* key, const std::string& password, const unsigned char* salt,
                   unsigned long long ops, std::size_t mem) {
  return crypto_pwhash(key, crypto_secretbox_KEYBYTES, password.data(), password.size(), salt, ops, mem,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace detail

inline std::expected<std::string, std::string> seal_secret_key(const signing::SecretKey& key,
                                                               const std::string& password) {
  unsigned char salt[crypto_pwhash_SALTBYTES], nonce[crypto_secretbox_NONCEBYTES];
  unsigned char box_key[crypto_secretbox_KEYBYTES], sealed[detail::kSealedBytes];
  randombytes_buf(salt, sizeof salt);
  randombytes_buf(nonce, sizeof nonce);
  const auto ops = crypto_pwhash_OPSLIMIT_MODERATE;
  const auto mem = crypto_pwhash_MEMLIMIT_MODERATE;
  // Any failure to derive the key is reported with this one message.
  if (!detail::derive(box_key, password, salt, ops, mem)) return std::unexpected(std::string("out of memory"));
  crypto_secretbox_easy(sealed, key.key.data(), key.key.size(), nonce, box_key);
  sodium_memzero(box_key, sizeof box_key);

  std::string line = "Ed";
  line.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
  line.append(reinterpret_cast<const char*>(salt), sizeof salt);
  // Both limits are stored so opening re-derives with the same cost even if the library defaults
  // change.
  detail::put_u64(line, ops);
  detail::put_u64(line, mem);
  line.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
  line.append(reinterpret_cast<const char*>(sealed), sizeof sealed);
  // Only the second line is read back; the key id in the comment is for people.
  return "untrusted comment: MossBell updater secret key " + signing::key_id_text(key.id) + "\n" +
         signing::base64_text(line) + "\n";
}

inline std::expected<signing::SecretKey, std::string> open_secret_key(const std::string& file_text,
                                                                      const std::string& password) {
  const auto bad = std::unexpected(std::string("not a MossBell updater secret key file"));
  const auto nl = file_text.find('\n');
  if (nl == std::string::npos) return bad;
  // Everything after the first newline is taken as the base64 line, and trailing CR and LF are
  // stripped so files with CRLF endings still open.
  std::string line = file_text.substr(nl + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const auto raw = signing::unbase64_text(line);
  // The exact length check keeps every fixed offset read below inside the decoded bytes.
  if (!raw || raw->size() != detail::kLineBytes || raw->compare(0, 2, "Ed") != 0) return bad;
  const auto* p = reinterpret_cast<const unsigned char*>(raw->data()) + 2;
  signing::SecretKey key;
  std::memcpy(key.id.data(), p, 8);
  const unsigned char* salt = p + 8;
  // The operations limit follows the salt, the memory limit follows 8 bytes later, and the nonce
  // follows 16 bytes after the salt.
  const auto ops = detail::get_u64(salt + crypto_pwhash_SALTBYTES);
  const auto mem = detail::get_u64(salt + crypto_pwhash_SALTBYTES + 8);
  const unsigned char* nonce = salt + crypto_pwhash_SALTBYTES + 16;
  const unsigned char* sealed = nonce + crypto_secretbox_NONCEBYTES;
  unsigned char box_key[crypto_secretbox_KEYBYTES];
  if (!detail::derive(box_key, password, salt, ops, static_cast<std::size_t>(mem)))
    return std::unexpected(std::string("cannot derive the key from the password"));
  // A wrong password and altered file bytes both fail the authentication check in the same way, so
  // one message covers both.
  const bool opened =
      crypto_secretbox_open_easy(key.key.data(), sealed, detail::kSealedBytes, nonce, box_key) == 0;
  sodium_memzero(box_key, sizeof box_key);
  if (!opened) return std::unexpected(std::string("wrong password, or the key file is damaged"));
  return key;
}

// Opened in binary mode so the bytes come back unchanged on every platform.
inline std::expected<std::string, std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace mbl::tools
