#pragma once
// MossBell's config.yaml as a tree of our own. yaml-cpp parses the text but
// resolves no scalar types, shares one node between an anchor and its
// aliases and writes strings such as "true" or "8000" plain, so that they
// would read back as a boolean and a number. The tree holds resolved
// values (by the YAML 1.2 core schema, the one the served application's
// reader uses), mappings in their key order, aliases as copies of their
// anchors, and writes itself back in block style with every string quoted
// that would otherwise read back as something else.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

struct YamlEntry;

struct YamlNode {
  enum class Kind { null, boolean, integer, floating, string, sequence, mapping };

  Kind kind = Kind::null;
  // The scalar: a string's value, or the plain text of a boolean, an
  // integer or a float in a form that reads back as the same value.
  std::string text;
  // A string that the file had quoted stays quoted when written back.
  bool quoted = false;
  // A tag outside the core schema ("!secret"), kept and looked through.
  std::string tag;
  std::vector<YamlNode> items;     // sequence
  std::vector<YamlEntry> entries;  // mapping, in key order

  static YamlNode null();
  static YamlNode boolean(bool value);
  static YamlNode integer(std::int64_t value);
  static YamlNode string(std::string value);
  static YamlNode sequence(std::vector<YamlNode> items = {});
  static YamlNode mapping();

  bool is_string() const { return kind == Kind::string; }
  bool is_mapping() const { return kind == Kind::mapping; }
  bool is_sequence() const { return kind == Kind::sequence; }
  // A boolean's value.
  std::optional<bool> as_bool() const;
  // An integer that fits a signed 64-bit value.
  std::optional<std::int64_t> as_int64() const;

  // The value under a string key of a mapping, or nullptr.
  const YamlNode* find(std::string_view key) const;
  YamlNode* find(std::string_view key);
};

struct YamlEntry {
  YamlNode key;
  YamlNode value;
};

// How a plain (unquoted, untagged) scalar reads by the core schema.
YamlNode resolve_plain_scalar(std::string_view text);

// Parses a text that holds exactly one YAML document. Errors: the reader's
// own text, or that the text holds no document or more than one. Aliases
// are copied in full, up to a bound on the number of nodes, so that a
// small file cannot expand into an enormous tree.
std::expected<YamlNode, std::string> parse_yaml_document(std::string_view text);

// Block-style YAML that reads back to the same values; empty collections
// as [] and {}. Fails for a mapping key that is not a scalar.
std::expected<std::string, std::string> emit_yaml(const YamlNode& root);

}  // namespace mbl
