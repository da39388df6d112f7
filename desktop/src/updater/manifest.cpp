/*
 * Validates a fetched release manifest and extracts this platform's download from it.
 * parse_manifest rejects anything that is not an object with a semantic version, and it
 * type-checks the optional fields, treating null the same as absent. platform_download then looks
 * up kPlatform in the stored platforms object and requires non-empty url and signature texts.
 */
#include "updater/manifest.h"

namespace mbl::updater {

std::expected<Manifest, std::string> parse_manifest(const Json& body) {
  if (!body.is_object()) return std::unexpected(std::string("the release manifest is not a JSON object"));
  const auto version = body.find("version");
  if (version == body.end() || !version->is_string())
    return std::unexpected(std::string("the release manifest has no version"));
  std::string_view text = version->get_ref<const std::string&>();
  // Only one leading 'v' is dropped: "v1.2.3" parses, but "vv1.2.3" fails in parse_semver.
  if (text.starts_with('v')) text.remove_prefix(1);
  auto parsed = parse_semver(text);
  if (!parsed) return std::unexpected(parsed.error());

  Manifest m;
  m.version = std::move(*parsed);
  if (auto it = body.find("notes"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected(std::string("the release notes are not a text"));
    m.notes = it->get<std::string>();
  }
  if (auto it = body.find("pub_date"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected(std::string("the publication date is not a text"));
    m.pub_date = it->get<std::string>();
  }
  if (auto it = body.find("platforms"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) return std::unexpected(std::string("the platforms of the manifest are not an object"));
    // The object is kept as raw JSON; entries other than kPlatform are never checked.
    m.platforms = *it;
  }
  return m;
}

std::expected<Download, std::string> platform_download(const Manifest& manifest) {
  const Json* entry = nullptr;
  // platforms stays null when the manifest had none, and this guard turns that into the
  // no-download error.
  if (manifest.platforms.is_object())
    if (auto it = manifest.platforms.find(kPlatform); it != manifest.platforms.end() && it->is_object())
      entry = &*it;
  if (!entry) return std::unexpected("the release has no download for " + std::string(kPlatform));

  const auto text_field = [&](const char* name) -> std::optional<std::string> {
    auto it = entry->find(name);
    // An empty string counts as unset, so {"url": ""} gives the same error as a missing url.
    if (it == entry->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  auto url = text_field("url");
  if (!url) return std::unexpected(std::string("the `url` field was not set on the updater response"));
  auto signature = text_field("signature");
  if (!signature) return std::unexpected(std::string("the `signature` field was not set on the updater response"));
  return Download{std::move(*url), std::move(*signature)};
}

}  // namespace mbl::updater
