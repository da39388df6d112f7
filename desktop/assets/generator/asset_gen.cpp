// Build-time tool: turns every file of the built frontend into the asset
// table of the launcher (Brotli-compressed bytes, content type, perfect-hash
// seeds), with the content-security hash of the loader page's module script.
//
//   asset_gen <dist folder> <window icon .rgba> <output .cpp>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "perfect_hash.h"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string path;  // "/assets/index-<hash>.js"
  std::string mime;
  std::string plain;
  std::string stored;
};

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Kind {
  std::string_view mime;
  bool text;
};

// The types the web view needs to run and show the frontend. Anything else
// stops the build instead of being served with a type the page cannot use.
std::optional<Kind> kind_of(const std::string& extension) {
  static const std::map<std::string, Kind> kinds = {
      {".html", {"text/html", true}},      {".js", {"text/javascript", true}},
      {".css", {"text/css", true}},        {".svg", {"image/svg+xml", true}},
      {".json", {"application/json", true}}, {".png", {"image/png", false}},
      {".ico", {"image/x-icon", false}},   {".woff2", {"font/woff2", false}},
  };
  auto it = kinds.find(extension);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

std::string compress(const std::string& plain, bool text) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    fail("Brotli compression failed");
  out.resize(size);
  return out;
}

// Request paths are written into the program as they are: keep them to the
// characters a page address carries without escaping.
bool plain_path(const std::string& path) {
  return std::all_of(path.begin(), path.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_';
  });
}

std::vector<File> collect(const fs::path& dist) {
  if (!fs::is_directory(dist)) fail(dist.string() + " is not a folder; build the frontend first");
  std::vector<File> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file()) fail(entry.path().string() + " is not a regular file");
    File f;
    f.path = "/" + fs::relative(entry.path(), dist).generic_string();
    if (!plain_path(f.path)) fail("unsupported characters in the asset path " + f.path);
    const auto kind = kind_of(entry.path().extension().string());
    if (!kind) fail("no content type for " + f.path + " (extend the type table of asset_gen)");
    f.mime = kind->mime;
    f.plain = read_all(entry.path());
    f.stored = compress(f.plain, kind->text);
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
  return files;
}

// The loader page names exactly one module script; that is the file whose
// hash travels with the table.
std::string module_script_path(const std::vector<File>& files) {
  auto index = std::find_if(files.begin(), files.end(), [](const File& f) { return f.path == "/index.html"; });
  if (index == files.end()) fail("the frontend build has no /index.html");
  static const std::regex tag(R"(<script\b[^>]*>)", std::regex::icase);
  static const std::regex module(R"(\btype\s*=\s*["']?module\b)", std::regex::icase);
  static const std::regex src(R"(\bsrc\s*=\s*["']([^"']+)["'])", std::regex::icase);
  std::vector<std::string> found;
  for (std::sregex_iterator it(index->plain.begin(), index->plain.end(), tag), end; it != end; ++it) {
    const std::string t = it->str();
    std::smatch m;
    if (std::regex_search(t, module) && std::regex_search(t, m, src)) found.push_back(m[1]);
  }
  if (found.size() != 1) fail("/index.html must load exactly one module script");
  return found.front();
}

std::string script_hash(const std::vector<File>& files, const std::string& script) {
  auto it = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == script; });
  if (it == files.end()) fail("the module script " + script + " is not part of the build");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(it->plain.data()), it->plain.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

void write_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n";
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  out << "\n};\n";
}

void write_table(std::ostream& out, const std::vector<File>& files, const std::string& hash,
                 const std::string& icon) {
  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.path);
  const auto ph = mbl::assets::build_perfect_hash(keys);
  if (!ph) fail("no perfect hash for the asset paths");
  std::vector<const File*> by_slot(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) by_slot[ph->slot[k]] = &files[k];

  out << "// Generated by asset_gen from the frontend build. Do not edit.\n"
         "#include \"assets_table.h\"\n\nnamespace mbl::assets {\nnamespace {\n";
  for (std::size_t i = 0; i < by_slot.size(); ++i) write_bytes(out, "kStored" + std::to_string(i), by_slot[i]->stored);
  out << "}  // namespace\n\nconst Asset kAssets[] = {\n";
  for (std::size_t i = 0; i < by_slot.size(); ++i)
    out << "    {\"" << by_slot[i]->path << "\", \"" << by_slot[i]->mime << "\", {kStored" << i
        << ", sizeof kStored" << i << "}},\n";
  out << "};\nconst std::size_t kAssetCount = " << files.size() << ";\n\nconst std::uint32_t kBucketSeeds[] = {";
  for (auto seed : ph->seeds) out << seed << "u,";
  out << "};\n\nconst std::string_view kModuleScriptHash = \"" << hash << "\";\n\n";
  write_bytes(out, "kWindowIcon", icon);
  out << "const std::size_t kWindowIconBytes = sizeof kWindowIcon;\n\n}  // namespace mbl::assets\n";
}

void run(const fs::path& dist, const fs::path& icon_file, const fs::path& output) {
  if (sodium_init() < 0) fail("libsodium does not start");
  const auto files = collect(dist);
  const auto hash = script_hash(files, module_script_path(files));
  const auto icon = read_all(icon_file);
  if (icon.size() != 32 * 32 * 4) fail(icon_file.string() + " is not 32 x 32 RGBA pixels");

  // Written aside and renamed, so an interrupted run never leaves half a table.
  const fs::path partial = output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    write_table(out, files, hash, icon);
    if (!out.flush()) fail("cannot write " + partial.string());
  }
  fs::rename(partial, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: asset_gen <dist folder> <window icon .rgba> <output .cpp>\n";
    return 2;
  }
  try {
    run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << "asset_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
