// yaml-cpp's node graph into the tree: scalars resolved, aliases copied.
#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

#include <string>

#include "mossbell/bellconfig/yaml_tree.h"

namespace mbl {
namespace {

// A file of a few kilobytes never comes near these; a text built to
// expand (nested aliases, an alias inside its own anchor) stops at them.
constexpr std::size_t kMaxNodes = 1'000'000;
// Depth starts at 0 for the root and grows by one for each collection level, so a node at depth
// 501 fails; the bound also caps how deep the recursive calls below can go.
constexpr std::size_t kMaxDepth = 500;

// The prefix that YAML's secondary handle !! expands to; a tag with it names a core-schema type,
// such as "int" or "float".
constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

// One instance is shared by the whole recursive walk. Each visit counts as a node, so a subtree
// reached through several aliases counts once per alias, and the bound applies to the expanded
// tree.
struct Conversion {
  std::size_t nodes = 0;
};

// A scalar under one of the core schema's own tags, or the error text.
std::expected<YamlNode, std::string> core_tagged_scalar(std::string_view type,
                                                       const std::string& text) {
  // Under !!str the text stays a string even when it reads as something else, so "!!str true" is
  // the string true.
  if (type == "str") return YamlNode::string(text);
  // The other core types resolve the text as if it were plain and then check the kind: "!!int 12"
  // gives an integer, while "!!int abc" resolves as a string and fails.
  YamlNode resolved = resolve_plain_scalar(text);
  using K = YamlNode::Kind;
  const bool fits = (type == "null" && resolved.kind == K::null) ||
                    (type == "bool" && resolved.kind == K::boolean) ||
                    (type == "int" && resolved.kind == K::integer) ||
                    (type == "float" && (resolved.kind == K::floating || resolved.kind == K::integer));
  if (!fits) return std::unexpected(fmt::format("invalid !!{} value: {}", type, text));
  // For example, "!!float 3" gives the text "3.0". A hex or octal text is refused instead, because
  // "0x10.0" would match no pattern and read back as a string.
  if (type == "float" && resolved.kind == K::integer) {
    // An integer text under !!float: written back with a fraction so that
    // it keeps reading as a float.
    if (text.starts_with("0x") || text.starts_with("0o"))
      return std::unexpected(fmt::format("invalid !!float value: {}", text));
    resolved.kind = K::floating;
    resolved.text += ".0";
  }
  return resolved;
}

std::expected<YamlNode, std::string> convert_scalar(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  // The non-specific "!" tag marks a quoted scalar, which is always a string whatever it looks
  // like.
  if (tag == "!") {
    YamlNode out = YamlNode::string(text);
    out.quoted = true;
    return out;
  }
  // "?" or no tag at all means a plain scalar, resolved by the core schema.
  if (tag == "?" || tag.empty()) return resolve_plain_scalar(text);
  if (tag.starts_with(kCoreTag)) return core_tagged_scalar(tag.substr(kCoreTag.size()), text);
  // Any other tag, such as "!secret", is kept as written; the value under it still resolves as a
  // plain scalar would.
  YamlNode out = resolve_plain_scalar(text);
  out.tag = tag;
  return out;
}

// The tag a collection keeps: none for the non-specific and core ones.
std::string kept_tag(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  if (tag == "?" || tag == "!" || tag.starts_with(kCoreTag)) return {};
  return tag;
}

// Used only to build the duplicate-key error text; a collection key has no single text to show.
std::string describe_key(const YamlNode& key) {
  return key.kind == YamlNode::Kind::sequence || key.kind == YamlNode::Kind::mapping
             ? std::string("(a collection)")
             : key.text;
}

// Kind and text must both match. Booleans and nulls are rebuilt by the factories, so "True" and
// "true", or "~" and "null", count as the same key. Integers keep their source text, so "1" and
// "01" do not. Collection keys never count as duplicates.
bool same_scalar_key(const YamlNode& a, const YamlNode& b) {
  const bool scalars = a.kind != YamlNode::Kind::sequence && a.kind != YamlNode::Kind::mapping;
  return scalars && a.kind == b.kind && a.text == b.text;
}

std::expected<YamlNode, std::string> convert(const YAML::Node& node, Conversion& state,
                                             std::size_t depth);

std::expected<YamlNode, std::string> convert_mapping(const YAML::Node& node, Conversion& state,
                                                     std::size_t depth) {
  YamlNode out = YamlNode::mapping();
  out.tag = kept_tag(node);
  for (const auto& pair : node) {
    // The key is converted before the duplicate check, so the check compares resolved keys rather
    // than raw texts.
    auto key = convert(pair.first, state, depth + 1);
    if (!key) return key;
    // The served application's reader refuses a repeated key.
    for (const auto& entry : out.entries)
      if (same_scalar_key(entry.key, *key))
        return std::unexpected(fmt::format("duplicate mapping key: {}", describe_key(*key)));
    auto value = convert(pair.second, state, depth + 1);
    if (!value) return value;
    out.entries.push_back({std::move(*key), std::move(*value)});
  }
  return out;
}

std::expected<YamlNode, std::string> convert_sequence(const YAML::Node& node, Conversion& state,
                                                      std::size_t depth) {
  YamlNode out = YamlNode::sequence();
  out.tag = kept_tag(node);
  for (const auto& item : node) {
    auto value = convert(item, state, depth + 1);
    if (!value) return value;
    out.items.push_back(std::move(*value));
  }
  return out;
}

std::expected<YamlNode, std::string> convert(const YAML::Node& node, Conversion& state,
                                             std::size_t depth) {
  // The count is taken before the depth check and before dispatch, so every visited node counts,
  // including nodes that end in an error.
  if (++state.nodes > kMaxNodes)
    return std::unexpected(fmt::format("aliases expand to more than {} nodes", kMaxNodes));
  if (depth > kMaxDepth)
    return std::unexpected(fmt::format("nesting deeper than {} levels", kMaxDepth));
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return convert_scalar(node);
    case YAML::NodeType::Sequence:
      return convert_sequence(node, state, depth);
    case YAML::NodeType::Map:
      return convert_mapping(node, state, depth);
    // yaml-cpp's Null node, for example an empty value after "key:", becomes null, as does any
    // other type.
    default:
      return YamlNode::null();
  }
}

}  // namespace

std::expected<YamlNode, std::string> parse_yaml_document(std::string_view text) {
  std::vector<YAML::Node> documents;
  try {
    // A syntax error is thrown as YAML::Exception; its message becomes the returned error.
    documents = YAML::LoadAll(std::string(text));
  } catch (const YAML::Exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // An empty text, or one holding only comments, loads as zero documents.
  if (documents.empty()) return std::unexpected(std::string("end of input: the text holds no YAML document"));
  if (documents.size() > 1)
    return std::unexpected(
        fmt::format("the text holds {} YAML documents, expected one", documents.size()));
  Conversion state;
  return convert(documents.front(), state, 0);
}

}  // namespace mbl
