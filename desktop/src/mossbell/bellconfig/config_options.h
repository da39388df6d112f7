#pragma once
// The options of config.yaml that the frontend edits, as BellConfigPayload:
// read with a default for every key that is absent or of another type, and
// set back onto the parsed document without disturbing any other key.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "mossbell/bellconfig/yaml_tree.h"
#include "types/bell_config.h"

namespace mbl {

// The per-version update writes the options from `port` to `browserType`;
// the global one writes them all.
enum class OptionScope { per_version, global };

// Errors: "解析配置失败: {}" and "配置文件格式无效，根节点必须是对象", in
// Chinese whatever the message language.
std::expected<BellConfigPayload, std::string> read_config_options(std::string_view text);

// Sets the scope's options on `root` (a mapping). The first section that is
// not a mapping ends it with "{} 配置格式无效"; `root` may then be partly
// changed and must not be written.
std::expected<void, std::string> apply_config_options(YamlNode& root,
                                                      const BellConfigPayload& config,
                                                      OptionScope scope);

// The integer read rule: the value under `key` when it is an integer that
// fits 64 bits, else `fallback`.
std::int64_t yaml_get_or(const YamlNode& mapping, std::string_view key, std::int64_t fallback);
// Replaces the value of `key` in its place, or appends the key.
void yaml_set(YamlNode& mapping, std::string_view key, YamlNode value);
// The mapping under `key`, appended empty when the key is absent.
std::expected<YamlNode*, std::string> yaml_get(YamlNode& mapping, std::string_view key);

// "配置文件格式无效，根节点必须是对象"
extern const std::string_view kRootNotMappingText;

}  // namespace mbl
