/*
 * Defines the JSON layouts of ExtensionManifest, PackageJson and ChatDeleteItem as record specs
 * for the generic records reader and writer. It also wraps those specs in the named read and write
 * functions. Each spec is a function-local static built on first use. The lenient manifest reader
 * falls back to picking well-typed fields from the parsed Json when strict reading fails.
 */
#include "types/manifest.h"

#include "types/json_parse.h"

namespace mbl {

using records::Absence;
using records::make_field;
using records::RecordSpec;

template <>
const RecordSpec<ExtensionManifest>& records::record_spec<ExtensionManifest>() {
  using R = ExtensionManifest;
  constexpr auto d = Absence::defaulted;
  // Keys are the JSON names and need not match member names: home_page is read from "homePage".
  static const RecordSpec<R> layout{
      "ExtensionManifest",
      [] { return R{}; },
      {make_field<&R::display_name, Optional<Text>, R>("display_name", d),
       make_field<&R::author, Optional<Text>, R>("author", d),
       make_field<&R::version, Optional<Text>, R>("version", d),
       make_field<&R::home_page, Optional<Text>, R>("homePage", d),
       make_field<&R::auto_update, Optional<Boolean>, R>("auto_update", d),
       make_field<&R::minimum_client_version, Optional<Text>, R>("minimum_client_version", d)}};
  return layout;
}

template <>
const RecordSpec<PackageJson>& records::record_spec<PackageJson>() {
  using R = PackageJson;
  static const RecordSpec<R> layout{
      "PackageJson",
      [] { return R{}; },
      {make_field<&R::name, Optional<Text>, R>("name", Absence::optional)}};
  return layout;
}

template <>
const RecordSpec<ChatDeleteItem>& records::record_spec<ChatDeleteItem>() {
  using R = ChatDeleteItem;
  // Both keys are marked Absence::required and spelled in camel case, charFolder and fileName.
  static const RecordSpec<R> layout{
      "ChatDeleteItem",
      [] { return R{}; },
      {make_field<&R::char_folder, Text, R>("charFolder", Absence::required),
       make_field<&R::file_name, Text, R>("fileName", Absence::required)}};
  return layout;
}

std::expected<ExtensionManifest, std::string> read_extension_manifest(std::string_view text) {
  return records::read_from_text<records::Nested<ExtensionManifest>>(text);
}

std::optional<ExtensionManifest> read_extension_manifest_lenient(std::string_view text) {
  // A manifest that reads strictly is returned unchanged; only a failing one takes the
  // field-by-field path.
  if (auto strict = read_extension_manifest(text)) return *strict;
  auto value = parse_json(text);
  if (!value) return std::nullopt;
  ExtensionManifest manifest;
  // Valid JSON that is not an object, such as an array, still yields a manifest with every field
  // empty.
  if (!value->is_object()) return manifest;
  // A missing key or one of another kind leaves its field empty: in the fallback, {"author": "x",
  // "version": 3} keeps the author and has no version.
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    const auto it = value->find(key);
    if (it == value->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  manifest.display_name = text_of("display_name");
  manifest.author = text_of("author");
  manifest.version = text_of("version");
  manifest.home_page = text_of("homePage");
  manifest.minimum_client_version = text_of("minimum_client_version");
  if (const auto it = value->find("auto_update"); it != value->end() && it->is_boolean())
    manifest.auto_update = it->get<bool>();
  return manifest;
}

std::string write_extension_manifest(const ExtensionManifest& manifest) {
  return write_record(manifest);
}

std::expected<PackageJson, std::string> read_package_json(std::string_view text) {
  return records::read_from_text<records::Nested<PackageJson>>(text);
}

template <>
std::expected<std::vector<ChatDeleteItem>, std::string> read_value<std::vector<ChatDeleteItem>>(
    const Json& value) {
  return records::read_from_value<records::List<records::Nested<ChatDeleteItem>>>(value);
}

}  // namespace mbl
