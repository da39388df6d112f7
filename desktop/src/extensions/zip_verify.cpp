/*
 * Finds and reads an archive's manifest entry, and builds the manifest's JSON for a check before
 * installing. read_manifest_entry walks the entries in order and stops at the first manifest name.
 * The bytes variant writes a temporary file on a blocking worker and verifies that file.
 */
#include "extensions/zip_verify.h"

#include "async/runtime.h"
#include "extensions/zip_entries.h"

namespace mbl {

std::expected<std::optional<std::string>, std::string> read_manifest_entry(
    const std::filesystem::path& archive) {
  auto zip = ZipEntries::open(archive);
  if (!zip) return std::unexpected(zip.error());
  for (std::size_t i = 0; i < zip->size(); ++i) {
    auto name = zip->next();
    if (!name) return std::unexpected(name.error());
    // Entries before the manifest are opened but not read; the first matching name wins, even if a
    // later manifest sits in another folder.
    if (!is_manifest_entry_name(*name)) continue;
    auto text = zip->read_text();
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
  }
  return std::optional<std::string>();
}

std::expected<Json, std::string> verify_extension_zip(std::string zip_path) {
  auto text = read_manifest_entry(zip_path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::unexpected("未在压缩包中找到 manifest.json 文件，这不是一个有效的扩展");
  auto manifest = read_extension_manifest(**text);
  // The parser's own error text follows the fixed prefix.
  if (!manifest) return std::unexpected("解析 manifest.json 失败: " + manifest.error());
  return to_json(*manifest);
}

asio::awaitable<std::expected<Json, std::string>> verify_extension_zip_from_bytes(
    App& app, std::vector<std::uint8_t> bytes) {
  // The temporary file is made and removed inside the worker, so the archive is read off the
  // coroutine.
  auto verify = [bytes = std::move(bytes)]() -> std::expected<Json, std::string> {
    auto file = TempArchiveFile::write(bytes);
    if (!file) return std::unexpected(file.error());
    return verify_extension_zip(file->path().string());
  };
  auto result = co_await spawn_blocking(app.runtime(), std::move(verify));
  if (!result) co_return std::unexpected(result.error());
  co_return std::move(*result);
}

}  // namespace mbl
