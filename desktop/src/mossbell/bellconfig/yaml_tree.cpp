/*
 * Builds, reads and classifies the scalar nodes of the YAML tree. The factory functions fill in a
 * kind and a text. The typed readers parse that text again each time they are called. find looks
 * up a mapping's value by a string key. resolve_plain_scalar gives a plain text its kind by
 * testing regular expressions in a fixed order. A scalar's value is stored only as text, so a
 * reader can still fail on a node whose kind fits, for example an integer too large for 64 bits.
 */
#include "mossbell/bellconfig/yaml_tree.h"

#include <algorithm>
#include <charconv>
#include <regex>
#include <utility>

namespace mbl {
namespace {

bool matches(std::string_view text, const std::regex& pattern) {
  return std::regex_match(text.begin(), text.end(), pattern);
}

YamlNode scalar(YamlNode::Kind kind, std::string text) {
  YamlNode node;
  node.kind = kind;
  node.text = std::move(text);
  return node;
}

// Digits after an optional sign and a base prefix, without overflow.
std::optional<std::int64_t> parse_int(std::string_view text) {
  // For example, "-0x10" sets the sign, picks base 16, parses "10" and returns -16. A second sign
  // is left for from_chars, which rejects it.
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with("0x")) base = 16;
  if (text.starts_with("0o")) base = 8;
  if (base != 10) text.remove_prefix(2);
  // Parsed as unsigned so that the most negative value fits too.
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // An empty digit string, such as "0x" alone, or any trailing character fails here.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (!negative) {
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  // A magnitude of 2^63 is allowed only when negative. Unsigned 0 - 2^63 wraps to 2^63, and the
  // cast gives INT64_MIN.
  if (magnitude > kMax + 1) return std::nullopt;
  return static_cast<std::int64_t>(0 - magnitude);
}

}  // namespace

YamlNode YamlNode::null() { return scalar(Kind::null, "null"); }
YamlNode YamlNode::boolean(bool value) { return scalar(Kind::boolean, value ? "true" : "false"); }
YamlNode YamlNode::integer(std::int64_t value) {
  return scalar(Kind::integer, std::to_string(value));
}
YamlNode YamlNode::string(std::string value) { return scalar(Kind::string, std::move(value)); }
YamlNode YamlNode::sequence(std::vector<YamlNode> items) {
  YamlNode node;
  node.kind = Kind::sequence;
  node.items = std::move(items);
  return node;
}
YamlNode YamlNode::mapping() {
  YamlNode node;
  node.kind = Kind::mapping;
  return node;
}

std::optional<bool> YamlNode::as_bool() const {
  if (kind != Kind::boolean) return std::nullopt;
  // Every boolean node is made by boolean(), so its text is always exactly "true" or "false".
  return text == "true";
}

std::optional<std::int64_t> YamlNode::as_int64() const {
  if (kind != Kind::integer) return std::nullopt;
  // An integer-kind node whose text overflows 64 bits, such as "99999999999999999999", yields
  // nullopt.
  return parse_int(text);
}

const YamlNode* YamlNode::find(std::string_view key) const {
  if (kind != Kind::mapping) return nullptr;
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const YamlEntry& e) {
    // Only string keys match, so an integer key 1 is never found by find("1").
    return e.key.kind == Kind::string && e.key.text == key;
  });
  return it == entries.end() ? nullptr : &it->value;
}

YamlNode* YamlNode::find(std::string_view key) {
  // Shares the lookup with the const overload; dropping const is sound because this object itself
  // is non-const.
  return const_cast<YamlNode*>(std::as_const(*this).find(key));
}

YamlNode resolve_plain_scalar(std::string_view text) {
  // The empty alternative makes an empty plain scalar resolve to null.
  static const std::regex kNull("~|null|Null|NULL|");
  static const std::regex kTrue("true|True|TRUE");
  static const std::regex kFalse("false|False|FALSE");
  static const std::regex kInt("[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+");
  static const std::regex kFloat(
      "[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\\.(inf|Inf|INF)|"
      "\\.(nan|NaN|NAN)");
  // The order matters: "12" matches both kInt and kFloat and must resolve as an integer. "1e3"
  // becomes a float, "0X1F" and "yes" stay strings.
  if (matches(text, kNull)) return YamlNode::null();
  if (matches(text, kTrue)) return YamlNode::boolean(true);
  if (matches(text, kFalse)) return YamlNode::boolean(false);
  if (matches(text, kInt)) return scalar(YamlNode::Kind::integer, std::string(text));
  if (matches(text, kFloat)) return scalar(YamlNode::Kind::floating, std::string(text));
  return YamlNode::string(std::string(text));
}

}  // namespace mbl
