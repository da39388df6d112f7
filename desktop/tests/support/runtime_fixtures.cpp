/*
 * Builds runtime archives in memory. node_items lays out a Node.js distribution under one top
 * folder: bin/node either runs the machine's node or exits with a fixed code, and bin/npm is a
 * symlink to a cli file that loads the machine's npm. node_tarball packs that list as xz, and
 * node_tarball_entries counts the same list. git_zip wraps the machine's git, and sha256_hex and
 * shasums produce checksum listings.
 */
#include "support/runtime_fixtures.h"

#include <sodium.h>
#include <sys/stat.h>

#include "support/archive_fixtures.h"
#include "support/tool_fixtures.h"

namespace mbl::testing {
namespace {

constexpr const char* kTop = "node-v22.12.0-linux-x64/";

std::vector<TarItem> node_items(const NodeTarballOptions& options) {
  const std::string node = machine_program("node").string();
  const std::string npm_root = machine_program("npm").parent_path().parent_path().string();
  // A negative node_exit, the default -1, makes bin/node exec the real node with its arguments. A
  // value of 0 or more makes it a script that exits with that code, so 3 gives "exit 3".
  const std::string node_script = options.node_exit >= 0
                                      ? "#!/bin/sh\nexit " + std::to_string(options.node_exit) + "\n"
                                      : "#!/bin/sh\nexec '" + node + "' \"$@\"\n";
  std::vector<TarItem> items = {
      {kTop, TarItem::Type::dir, {}, {}, 0755},
      {std::string(kTop) + "bin/", TarItem::Type::dir, {}, {}, 0755},
      {std::string(kTop) + "bin/node", TarItem::Type::file, node_script, {}, 0755},
      {std::string(kTop) + "lib/node_modules/npm/bin/npm-cli.js", TarItem::Type::file,
       "#!/usr/bin/env node\nrequire('" + npm_root + "/lib/cli.js')(process)\n", {}, 0755},
      {std::string(kTop) + "bin/npm", TarItem::Type::symlink, {}, "../lib/node_modules/npm/bin/npm-cli.js"},
  };
  // The five fixed entries plus the default 60 fillers make 65 entries in all.
  for (int i = 0; i < options.filler_files; ++i)
    items.emplace_back(std::string(kTop) + "include/node/h" + std::to_string(i) + ".h", TarItem::Type::file,
                       "// header " + std::to_string(i) + "\n");
  return items;
}

}  // namespace

std::string node_tarball(const NodeTarballOptions& options) {
  return make_tar(node_items(options), TarFilter::xz);
}

// Rebuilds the same item list instead of reading an archive, so the count matches node_tarball for
// equal options.
std::size_t node_tarball_entries(const NodeTarballOptions& options) { return node_items(options).size(); }

std::string git_zip() {
  const std::string git = machine_program("git").string();
  return make_zip({
      {"cmd/", "", ZipItem::Method::store, false, S_IFDIR | 0755},
      {"cmd/git", "#!/bin/sh\nexec '" + git + "' \"$@\"\n", ZipItem::Method::deflate, false, S_IFREG | 0755},
      {"etc/gitconfig", "[core]\n", ZipItem::Method::deflate, false, S_IFREG | 0644},
  });
}

std::string sha256_hex(const std::string& bytes) {
  // Returns an empty string when libsodium cannot initialise.
  if (sodium_init() < 0) return {};
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two hex digits per digest byte plus the NUL that bin2hex writes. pop_back removes the NUL,
  // leaving 64 characters for SHA-256.
  std::string out(2 * sizeof digest + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), digest, sizeof digest);
  out.pop_back();
  return out;
}

std::string shasums(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out;
  // Puts two spaces between hash and name, and keeps the files in the order given.
  for (const auto& [name, bytes] : files) out += sha256_hex(bytes) + "  " + name + "\n";
  return out;
}

}  // namespace mbl::testing
