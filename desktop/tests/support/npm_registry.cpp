/*
 * Serves npm packages from a LoopbackServer. Scoped environment variables point npm's cache and
 * userconfig into the scratch folder and turn its update notifier off. publish adds two routes for
 * each package: its registry document and its gzipped tarball. asked_for searches the server's
 * request log. place_own_node_copy writes a node wrapper that logs its first argument, plus an npm
 * entry file that loads the machine's npm.
 */
#include "support/npm_registry.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>

#include "node/runtime_paths.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"
#include "support/tool_fixtures.h"
#include "types/json.h"

namespace mbl::testing {
namespace fs = std::filesystem;

namespace {

// Builds an npm-style integrity value: the SHA-512 digest in padded base64 of the original
// alphabet, prefixed with "sha512-". A failed sodium_init is reported as a test failure, but
// hashing still goes on.
std::string sha512_integrity(const std::string& bytes) {
  EXPECT_GE(sodium_init(), 0);
  unsigned char digest[crypto_hash_sha512_BYTES];
  crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string out(sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  // Drops the terminating NUL that ENCODED_LEN counts and bin2base64 writes.
  out.pop_back();
  return "sha512-" + out;
}

// An empty npmrc of the test's own, made before npm is pointed at it.
std::string empty_npmrc(const fs::path& scratch) {
  write_file(scratch / "npmrc", "");
  return (scratch / "npmrc").string();
}

}  // namespace

LoopbackNpmRegistry::LoopbackNpmRegistry(const fs::path& scratch)
    : cache_("npm_config_cache", (scratch / "npm-cache").string()),
      userconfig_("npm_config_userconfig", empty_npmrc(scratch)),
      notifier_("npm_config_update_notifier", "false") {}

void LoopbackNpmRegistry::publish(const std::string& name, const std::string& version) {
  const std::string tarball = make_tar(
      {{"package/package.json", TarItem::Type::file,
        Json{{"name", name}, {"version", version}, {"main", "index.js"}}.dump()},
       {"package/index.js", TarItem::Type::file, "module.exports = 'tiny';\n"}},
      TarFilter::gzip);
  // For name tiny and version 1.0.0 this gives /tiny/-/tiny-1.0.0.tgz. The document's tarball
  // field carries the full server address of this path, so npm downloads the tarball from the same
  // server.
  const std::string tarball_path = "/" + name + "/-/" + name + "-" + version + ".tgz";
  const Json document = {
      {"name", name},
      {"dist-tags", {{"latest", version}}},
      {"versions",
       {{version,
         {{"name", name},
          {"version", version},
          {"dist", {{"tarball", server.url(tarball_path)}, {"integrity", sha512_integrity(tarball)}}}}}}}};
  // Only the document route gets a JSON Content-Type. The tarball route keeps the default
  // octet-stream type.
  Route doc = ok_route(document.dump());
  doc.headers = {{"Content-Type", "application/json"}};
  server.route("/" + name, doc);
  server.route(tarball_path, ok_route(tarball));
}

// Compares against exact request paths, which never include the query.
bool LoopbackNpmRegistry::asked_for(const std::string& path) const {
  const auto paths = server.request_paths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The node wrapper appends its first argument to record, then execs the machine's node with all
// arguments. The npm entry file requires lib/cli.js from the folder two levels above the machine's
// npm program.
void place_own_node_copy(const fs::path& data, const fs::path& record) {
  write_script(own_node_program(data),
               "echo \"$1\" >> '" + record.string() + "'\nexec '" + machine_program("node").string() + "' \"$@\"\n");
  const fs::path npm_root = machine_program("npm").parent_path().parent_path();
  write_file(own_npm_cli(data), "require('" + (npm_root / "lib/cli.js").string() + "')(process)\n");
}

}  // namespace mbl::testing
