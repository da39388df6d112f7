/*
 * Reads typed values from a command's JSON args and turns a "filters" list into file-dialog
 * patterns. find treats args that are not an object, an absent key and a JSON null alike as
 * missing. For those, the optional readers give an empty value or the fallback, and text gives a
 * refusal. A value of the wrong type always gives a refusal naming the key and the command.
 * read_file_filters builds on find and refusal, turning each extension into a glob that ignores
 * ASCII letter case.
 */
#include "shell/facility_args.h"

#include <cctype>
#include <limits>

namespace mbl::shell {

const Json* FacilityArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  // A null value counts as missing, so {"x": null} reads like {}.
  return it == args_.end() || it->is_null() ? nullptr : &*it;
}

std::string FacilityArgs::refusal(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + facility_ + "`: " + std::string(reason);
}

std::expected<std::string, std::string> FacilityArgs::text(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::unexpected(refusal(key, "missing required key " + std::string(key)));
  if (!v->is_string()) return std::unexpected(refusal(key, "expected a string"));
  return v->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> FacilityArgs::optional_text(
    std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(refusal(key, "expected a string"));
  return std::optional<std::string>(v->get<std::string>());
}

std::expected<bool, std::string> FacilityArgs::flag(std::string_view key, bool fallback) const {
  const Json* v = find(key);
  if (!v) return fallback;
  if (!v->is_boolean()) return std::unexpected(refusal(key, "expected a boolean"));
  return v->get<bool>();
}

std::expected<std::optional<int>, std::string> FacilityArgs::optional_int(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::optional<int>{};
  // Only JSON integers pass, so 1.5 is refused. The value is read as long long and then checked to
  // fit in an int.
  if (!v->is_number_integer()) return std::unexpected(refusal(key, "expected an integer"));
  auto n = v->get<long long>();
  // Example: 3000000000 exceeds the int maximum and is refused, not truncated.
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    return std::unexpected(refusal(key, "integer out of range"));
  return std::optional<int>(static_cast<int>(n));
}

std::string extension_pattern(std::string_view extension) {
  // "*" alone stays "*", matching any name, rather than becoming "*.*".
  if (extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    // Each letter becomes a bracket holding both cases. Example: "Png" gives "*.[pP][nN][gG]".
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::expected<std::vector<FileFilter>, std::string> read_file_filters(const FacilityArgs& args) {
  std::vector<FileFilter> out;
  const Json* list = args.find("filters");
  // No filters, or a null one, gives an empty list rather than a refusal.
  if (!list) return out;
  if (!list->is_array()) return std::unexpected(args.refusal("filters", "expected an array"));
  // The first bad entry or extension refuses the whole list; no partial list is returned.
  for (const auto& entry : *list) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("extensions") || !entry["extensions"].is_array())
      return std::unexpected(args.refusal("filters", "each filter needs a name and extensions"));
    FileFilter filter{entry["name"].get<std::string>(), {}};
    for (const auto& ext : entry["extensions"]) {
      if (!ext.is_string()) return std::unexpected(args.refusal("filters", "extensions are strings"));
      filter.patterns.push_back(extension_pattern(ext.get<std::string>()));
    }
    out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace mbl::shell
