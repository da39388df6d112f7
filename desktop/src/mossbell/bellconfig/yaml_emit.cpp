// The tree as block-style YAML. Scalars are written plain only where the
// served application's reader gives back the same value; strings that
// would read as something else are quoted.
#include <fmt/format.h>

#include <cctype>
#include <string>

#include "mossbell/bellconfig/yaml_tree.h"

namespace mbl {
namespace {

using Kind = YamlNode::Kind;

bool is_collection(const YamlNode& node) {
  return node.kind == Kind::sequence || node.kind == Kind::mapping;
}

bool is_empty_collection(const YamlNode& node) {
  return (node.kind == Kind::sequence && node.items.empty()) ||
         (node.kind == Kind::mapping && node.entries.empty());
}

// Texts that an older (YAML 1.1) reader takes for booleans, numbers or
// special keys; quoting them costs nothing and keeps every reader right.
bool reads_specially_elsewhere(std::string_view text) {
  std::string lower;
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string_view word : {"y", "n", "yes", "no", "on", "off", "=", "<<"})
    if (lower == word) return true;
  std::string_view rest = text;
  if (rest.starts_with('-') || rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty() || !(std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '.'))
    return false;
  return rest.find_first_not_of("0123456789_:.eE+-xXoObBabcdefABCDEF") == std::string_view::npos;
}

// Line breaks and characters that only a double-quoted scalar can carry.
bool needs_escapes(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  for (const std::string_view special : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xbb\xbf"})
    if (text.find(special) != std::string_view::npos) return true;
  return false;
}

bool can_be_plain(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  if (resolve_plain_scalar(text).kind != Kind::string || reads_specially_elsewhere(text))
    return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos)
    return false;
  if (text.starts_with("...") || text.back() == ':') return false;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos)
    return false;
  return !needs_escapes(text);
}

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string double_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (text.substr(i).starts_with("\xc2\x85")) {
      out += "\\N";
      i += 1;
    } else if (text.substr(i).starts_with("\xe2\x80\xa8")) {
      out += "\\L";
      i += 2;
    } else if (text.substr(i).starts_with("\xe2\x80\xa9")) {
      out += "\\P";
      i += 2;
    } else if (text.substr(i).starts_with("\xef\xbb\xbf")) {
      out += "\\uFEFF";
      i += 2;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string string_scalar(const YamlNode& node) {
  if (!node.quoted && can_be_plain(node.text)) return node.text;
  if (needs_escapes(node.text)) return double_quoted(node.text);
  return single_quoted(node.text);
}

// "!tag " before a value, or nothing; a global tag in verbatim form.
std::string tag_prefix(const YamlNode& node) {
  if (node.tag.empty()) return {};
  if (node.tag.starts_with('!')) return node.tag + " ";
  return "!<" + node.tag + "> ";
}

// A scalar or an empty collection: what follows "key: " or "- ".
std::string inline_value(const YamlNode& node) {
  std::string body;
  switch (node.kind) {
    case Kind::string:
      body = string_scalar(node);
      break;
    case Kind::sequence:
      body = "[]";
      break;
    case Kind::mapping:
      body = "{}";
      break;
    default:
      body = node.text;
  }
  return tag_prefix(node) + body;
}

using Emitted = std::expected<std::string, std::string>;

Emitted block(const YamlNode& node, std::size_t indent);

// A value after "key:" or "-": inline, or a tag and the block on the lines below.
Emitted after_indicator(const YamlNode& value, std::size_t child_indent) {
  if (!is_collection(value) || is_empty_collection(value)) return " " + inline_value(value) + "\n";
  auto child = block(value, child_indent);
  if (!child) return child;
  const std::string tag = tag_prefix(value);
  return (tag.empty() ? std::string() : " " + tag.substr(0, tag.size() - 1)) + "\n" + *child;
}

Emitted mapping_block(const YamlNode& node, std::size_t indent) {
  std::string out;
  const std::string pad(indent, ' ');
  for (const auto& entry : node.entries) {
    if (is_collection(entry.key))
      return std::unexpected(std::string("a mapping key that is not a scalar cannot be written"));
    // A block sequence under a key stands at the key's own indentation.
    const std::size_t child = entry.value.kind == Kind::sequence ? indent : indent + 2;
    auto value = after_indicator(entry.value, child);
    if (!value) return value;
    out += pad + inline_value(entry.key) + ":" + *value;
  }
  return out;
}

Emitted sequence_block(const YamlNode& node, std::size_t indent) {
  std::string out;
  const std::string pad(indent, ' ');
  for (const auto& item : node.items) {
    if (is_collection(item) && !is_empty_collection(item) && item.tag.empty()) {
      // A nested collection starts on the dash's line: "- key: value".
      auto child = block(item, indent + 2);
      if (!child) return child;
      out += pad + "- " + child->substr(indent + 2);
      continue;
    }
    auto value = after_indicator(item, indent + 2);
    if (!value) return value;
    out += pad + "-" + *value;
  }
  return out;
}

Emitted block(const YamlNode& node, std::size_t indent) {
  if (node.kind == Kind::mapping) return mapping_block(node, indent);
  return sequence_block(node, indent);
}

}  // namespace

std::expected<std::string, std::string> emit_yaml(const YamlNode& root) {
  if (!is_collection(root) || is_empty_collection(root)) return inline_value(root) + "\n";
  auto body = block(root, 0);
  if (!body) return body;
  return tag_prefix(root) + (root.tag.empty() ? "" : "\n") + *body;
}

}  // namespace mbl
