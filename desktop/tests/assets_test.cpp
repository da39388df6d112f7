// The embedded frontend against the build it was made from (dist/).
#include "lib/assets.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <map>
#include <set>

#include "assets/window_icon.h"
#include "perfect_hash.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using mbl::testing::read_file;

namespace {

// Keys are '/' plus the path below the dist folder with forward slashes, such as /index.html, the
// form asset paths take in the table; only regular files are read.
std::map<std::string, std::string> dist_files() {
  std::map<std::string, std::string> files;
  const fs::path dist = MOSSBELL_DIST_DIR;
  for (const auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file()) files["/" + fs::relative(e.path(), dist).generic_string()] = read_file(e.path());
  return files;
}

// Throws with the path named instead of returning null, so a missing asset fails the test with a
// readable message.
const mbl::Asset& require(std::string_view path) {
  const mbl::Asset* a = mbl::find_asset(path);
  if (!a) throw std::runtime_error("missing asset " + std::string(path));
  return *a;
}

// Returns the src of the first module script tag in index.html; empty when the tag is absent,
// which the caller's prefix check then rejects.
std::string module_script_path() {
  const std::string html = mbl::asset_bytes(require("/index.html"));
  const std::string marker = "<script type=\"module\" crossorigin src=\"";
  const auto at = html.find(marker);
  if (at == std::string::npos) return {};
  const auto start = at + marker.size();
  return html.substr(start, html.find('"', start) - start);
}

TEST(Assets, TheTableHoldsEveryBuiltFileWithItsBytes) {
  const auto files = dist_files();
  ASSERT_FALSE(files.empty());
  std::set<std::string> in_table;
  for (const auto& asset : mbl::all_assets()) {
    in_table.insert(std::string(asset.path));
    auto it = files.find(std::string(asset.path));
    ASSERT_NE(it, files.end()) << asset.path << " is not a file of the build";
    EXPECT_EQ(mbl::asset_bytes(asset), it->second) << asset.path;
    // What is stored is one complete Brotli stream of the file, nothing else.
    std::string plain(it->second.size(), '\0');
    std::size_t size = plain.size();
    // The buffer holds exactly the plain size, so success also means the stream decodes to no more
    // bytes than the file has.
    EXPECT_EQ(BrotliDecoderDecompress(asset.stored.size(), asset.stored.data(), &size,
                                      reinterpret_cast<std::uint8_t*>(plain.data())),
              BROTLI_DECODER_RESULT_SUCCESS)
        << asset.path;
  }
  // Every table path was found among the files and the set keeps them distinct, so equal sizes
  // mean no built file is left out.
  EXPECT_EQ(in_table.size(), files.size());
}

TEST(Assets, LookupIsExactAndFindsEveryEntry) {
  for (const auto& asset : mbl::all_assets()) {
    const mbl::Asset* found = mbl::find_asset(asset.path);
    ASSERT_NE(found, nullptr) << asset.path;
    EXPECT_EQ(found->path, asset.path);
  }
  // Each miss differs from a real path by one detail: no leading slash, a trailing slash, case, a
  // query, a trailing space or a doubled slash; the empty string and '/' match nothing.
  for (std::string_view miss : {"", "/", "index.html", "/index.html/", "/INDEX.HTML", "/index.html?x=1",
                                "/versions", "/assets/", "/logo.svg ", "//index.html"})
    EXPECT_EQ(mbl::find_asset(miss), nullptr) << "'" << miss << "'";
}

TEST(Assets, ContentTypeFollowsTheExtension) {
  const std::map<std::string, std::string_view> by_extension = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".ico", "image/x-icon"},
      {".json", "application/json"}, {".woff2", "font/woff2"}};
  std::set<std::string> seen;
  for (const auto& asset : mbl::all_assets()) {
    const std::string ext = fs::path(asset.path).extension().string();
    ASSERT_TRUE(by_extension.contains(ext)) << asset.path;
    EXPECT_EQ(asset.mime, by_extension.at(ext)) << asset.path;
    seen.insert(ext);
  }
  // These six extensions must each appear at least once; .json and .woff2 are allowed but
  // optional.
  for (const char* ext : {".html", ".js", ".css", ".svg", ".png", ".ico"}) EXPECT_TRUE(seen.contains(ext)) << ext;
}

TEST(Assets, ModuleScriptHashIsTheSha256OfTheServedScript) {
  const std::string script = module_script_path();
  ASSERT_TRUE(script.starts_with("/assets/index-") && script.ends_with(".js")) << script;
  const std::string plain = mbl::asset_bytes(require(script));

  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  // The size covers the 44 Base64 characters of a 32-byte digest plus the terminating NUL.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

  EXPECT_EQ(mbl::module_script_hash(), "'sha256-" + std::string(b64) + "'");
  // 8 characters for 'sha256- with its opening quote, 44 for the Base64 digest and 1 for the
  // closing quote make 53.
  EXPECT_EQ(mbl::module_script_hash().size(), 53u);
}

TEST(Assets, LoaderPageShowsTheSpinnerAndLoadsScriptAndStylesheetAnonymously) {
  const std::string html = mbl::asset_bytes(require("/index.html"));
  for (const char* part : {"<html lang=\"en\">", "<meta charset=\"UTF-8\"",
                           "content=\"width=device-width, initial-scale=1.0\"", "<title>铃苑启动器</title>",
                           "<div id=\"app\">", "Loading MossBell Launcher GUI...", "#3b82f6", "#f8fafc",
                           "rotation", "cubic-bezier(.4,0,.6,1)", "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  // The script comes before the stylesheet, and both are in the table.
  const auto css_at = html.find("href=\"/assets/index-");
  const auto css_end = html.find('"', css_at + 6);
  // css_at points at href=", so adding 6 skips those six characters; the substring ends before the
  // closing quote.
  const std::string css = html.substr(css_at + 6, css_end - css_at - 6);
  EXPECT_NE(mbl::find_asset(css), nullptr) << css;
  EXPECT_LT(html.find(module_script_path()), css_at);
}

TEST(Assets, WindowIconIsTheLogoAs32x32Rgba) {
  const auto icon = mbl::window_icon_rgba();
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  // Pixels are RGBA in rows of kWindowIconSize, so the alpha byte of (x, y) sits at (y * width +
  // x) * 4 + 3.
  auto alpha = [&](int x, int y) { return icon[(y * mbl::kWindowIconSize + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "the corners lie outside the rounded tile";
  EXPECT_EQ(alpha(16, 16), 255);
}

TEST(PerfectHash, PlacesEveryKeyInItsOwnSlot) {
  for (std::size_t n : {1u, 2u, 7u, 64u, 500u}) {
    std::vector<std::string> keys;
    // Multiplying by 7919 gives n distinct, unevenly spaced names.
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    const auto ph = mbl::assets::build_perfect_hash(keys);
    ASSERT_TRUE(ph) << n;
    std::set<std::size_t> slots;
    for (std::size_t k = 0; k < n; ++k) {
      // Recomputes each key's slot from the seed of its bucket and requires the stored slot; n
      // distinct slots for n keys means no two keys share one.
      const std::size_t slot = mbl::assets::slot_of(ph->seeds[mbl::assets::bucket_of(keys[k], n)], keys[k], n);
      EXPECT_EQ(slot, ph->slot[k]);
      slots.insert(slot);
    }
    EXPECT_EQ(slots.size(), n);
  }
}

TEST(PerfectHash, RefusesDuplicateKeys) {
  EXPECT_FALSE(mbl::assets::build_perfect_hash({"/a.js", "/b.js", "/a.js"}));
}

}  // namespace
