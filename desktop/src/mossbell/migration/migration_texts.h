/*
 * Message templates for the resource migration, filled in by fmt at run time. Every one takes a
 * single "{}" detail except kCopyFailed, which takes two.
 */
#pragma once
// The resource migration's texts; they exist in Chinese only.
#include <string_view>

namespace mbl::migration_texts {

inline constexpr std::string_view kSourceUnknown = "源目录不是已知安装的数据目录：{}";
inline constexpr std::string_view kSourceIsTargetSkipped = "源目录就是目标目录，已跳过：{}";
inline constexpr std::string_view kScanFailed = "扫描迁移冲突失败：{}";
inline constexpr std::string_view kTargetDirFailed = "无法创建目标目录：{}";
inline constexpr std::string_view kCreateDirFailed = "创建目录失败：{}";
// This one has two placeholders, so the one-detail helper in the settings merge cannot fill it.
inline constexpr std::string_view kCopyFailed = "复制失败 {}: {}";
inline constexpr std::string_view kReadSourceSettings = "读取源 settings.json 失败：{}";
inline constexpr std::string_view kReadTargetSettings = "读取目标 settings.json 失败：{}";
inline constexpr std::string_view kParseSourceSettings = "解析源 settings.json 失败：{}";
inline constexpr std::string_view kParseTargetSettings = "解析目标 settings.json 失败：{}";
inline constexpr std::string_view kSerializeSettings = "序列化合并结果失败：{}";
inline constexpr std::string_view kWriteSettings = "写入合并后 settings.json 失败：{}";

}  // namespace mbl::migration_texts
