// The default user's settings.json: merged, never replaced, by the copy.
#include <fmt/format.h>

#include "mossbell/bellconfig/config_file.h"
#include "mossbell/migration/migration_run.h"
#include "mossbell/migration/migration_texts.h"
#include "types/json_parse.h"
#include "utils/file_write.h"

namespace mbl {
using namespace migration_texts;

namespace {

// The template is checked only at run time, so a text whose placeholders do not fit exactly one
// argument throws fmt::format_error.
std::string filled(std::string_view text, std::string_view detail) {
  return fmt::format(fmt::runtime(text), detail);
}

}  // namespace

// Deep merge into target. Two objects merge key by key, recursively. Anything else, arrays
// included, is replaced whole by the source value. Keys found only in target stay. Example: target
// {a:1,b:{c:1}} with source {b:{d:2}} gives {a:1,b:{c:1,d:2}}.
void merge_json_values(Json& target, const Json& source) {
  if (!target.is_object() || !source.is_object()) {
    target = source;
    return;
  }
  for (const auto& [key, value] : source.items()) {
    // A missing key is first created as null, so the recursive call takes the non-object branch
    // and copies the source value.
    if (!target.contains(key)) target[key] = nullptr;
    merge_json_values(target[key], value);
  }
}

std::expected<void, std::string> merge_settings_json(const std::filesystem::path& source,
                                                     const std::filesystem::path& target) {
  auto source_text = read_utf8_file(source);
  if (!source_text) return std::unexpected(filled(kReadSourceSettings, source_text.error()));
  auto target_text = read_utf8_file(target);
  if (!target_text) return std::unexpected(filled(kReadTargetSettings, target_text.error()));
  auto source_json = parse_json(*source_text);
  if (!source_json) return std::unexpected(filled(kParseSourceSettings, source_json.error()));
  auto target_json = parse_json(*target_text);
  if (!target_json) return std::unexpected(filled(kParseTargetSettings, target_json.error()));
  // Source values win on conflicts. Nothing is written unless both files were read and parsed.
  merge_json_values(*target_json, *source_json);
  std::string merged;
  try {
    merged = write_pretty(*target_json);
  } catch (const std::exception& e) {
    return std::unexpected(filled(kSerializeSettings, e.what()));
  }
  if (auto written = write_file_atomically(target, merged); !written)
    return std::unexpected(filled(kWriteSettings, written.error().message()));
  return {};
}

}  // namespace mbl
