#include "config/settings_repair.h"

#include <vector>

namespace mbl {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    const std::string name = part.string();
    if (name.empty() || (name == "." && !out.empty())) continue;
    out.push_back(name);
  }
  return out;
}

// Decodes the code point that starts at `i` (the text is valid UTF-8).
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (i + length > text.size()) {
    length = 1;
    return lead;
  }
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return cp;
}

// The characters Unicode counts as white space.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && is_white_space(decode_at(text, 0, length))) text.remove_prefix(length);
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode_at(text, start, length))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea);
  const fs::path cb = fs::canonical(b, eb);
  if (!ea && !eb) return ca == cb;
  return components(a) == components(b);
}

void repair_selected_version(Json& value, const fs::path& config_path) {
  if (!value.is_object()) return;
  const auto mossbell = value.find("mossbell");
  if (mossbell == value.end() || !mossbell->is_object()) return;
  const auto selected = mossbell->find("version");
  if (selected == mossbell->end()) return;
  Json& item = *selected;
  if (item.is_string()) {
    Json upgraded = Json::object();
    upgraded["version"] = item.get<std::string>();
    upgraded["path"] = "";
    item = std::move(upgraded);
    return;
  }
  if (!item.is_object()) return;
  const auto path = item.find("path");
  const auto version = item.find("version");
  if (path == item.end() || version == item.end() || !path->is_string() || !version->is_string())
    return;
  const auto& stored = path->get_ref<const std::string&>();
  if (stored.empty()) return;
  fs::path base = config_path.parent_path();
  if (base.empty()) base = ".";
  const fs::path default_folder = base / "mossbell" / version->get<std::string>();
  if (same_folder(stored, default_folder)) *path = "";
}

bool is_valid_accelerator_prefix(std::string_view url) {
  const std::string_view trimmed = trim_white_space(url);
  return (trimmed.starts_with("http://") || trimmed.starts_with("https://")) &&
         trimmed.size() >= 11 && trimmed.find('.') != std::string_view::npos;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto byte = static_cast<unsigned char>(bytes[i + k]);
      if (byte < low || byte > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace mbl
