/*
 * Holds the message templates that the configuration commands format into errors and log lines.
 * Each Text pairs a Chinese and an English template with fmt-style {} placeholders, and callers
 * pick one by language through say. The plain string_view entries have only the Chinese form. The
 * shown code formats them with fmt::runtime, because they are not compile-time format strings in
 * that call.
 */
#pragma once
// The texts of the configuration commands. Where the per-version and the
// global command differ, the global form has a full-width colon.
#include <string_view>

#include "utils/text.h"

namespace mbl::bellconfig_texts {

// Both language forms of a Text must keep the same number of placeholders, because the same
// arguments are formatted into whichever form is chosen.
inline constexpr Text kReadFailed{"读取失败: {}", "Read failed: {}"};
inline constexpr Text kReadFailedGlobal{"读取失败：{}", "Read failed: {}"};
inline constexpr Text kWriteFailed{"写入失败: {}", "Write failed: {}"};
inline constexpr Text kWriteFailedGlobal{"写入失败：{}", "Write failed: {}"};
inline constexpr Text kParseFailed{"解析配置失败: {}", "Parse failed: {}"};
inline constexpr Text kParseFailedGlobal{"解析配置失败：{}", "Parse failed: {}"};
inline constexpr Text kSerializeFailed{"序列化配置失败: {}", "Serialize failed: {}"};
inline constexpr Text kSerializeFailedGlobal{"序列化配置失败：{}", "Serialize failed: {}"};
// One placeholder: the dnsPreferIPv6 value of the config being saved.
inline constexpr Text kSaveStarting{"开始保存全局铃苑配置，dnsPreferIPv6={}",
                                    "Starting to save global bell config, dnsPreferIPv6={}"};
inline constexpr Text kSaved{"全局铃苑配置保存成功到：{}",
                             "Global bell config saved successfully to: {}"};
inline constexpr Text kSourceMissing{"源配置文件不存在：{}", "Source config file not found: {}"};
// Used when the source exists but does not resolve to the default/config.yaml of any installation
// in the settings' list.
inline constexpr Text kSourceUnknown{"源配置文件不是已知安装的配置文件：{}",
                                    "The source is not the config file of a known installation: {}"};
// Used when the source and the managed file are the same file on disk, even under different names.
inline constexpr Text kSourceIsTarget{"源配置文件就是当前配置文件：{}",
                                      "The source is the managed config file itself: {}"};
inline constexpr Text kTargetDirFailed{"无法创建目标目录：{}",
                                       "Failed to create target directory: {}"};
inline constexpr Text kMigrationFailed{"配置迁移失败：{}", "Config migration failed: {}"};

// Texts that exist in Chinese only.
inline constexpr std::string_view kDataRootFailed = "无法创建全局数据目录：{}";
inline constexpr std::string_view kDefaultFileFailed = "无法创建默认配置文件：{}";
inline constexpr std::string_view kOpenFailed = "打开失败: {}";
inline constexpr std::string_view kOpenFailedGlobal = "打开失败：{}";
// Two placeholders in order: the source path as given, then the target path as text.
inline constexpr std::string_view kMigrated = "配置迁移成功: {} -> {}";

}  // namespace mbl::bellconfig_texts
