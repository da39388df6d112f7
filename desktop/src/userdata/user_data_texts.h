#pragma once
// The answers the user-data commands share. These commands always answer
// in Chinese; the frontend shows them behind its own translated text.
#include <string_view>

namespace mbl {

// Compared by the frontend exactly, to show a hint instead of an error.
inline constexpr std::string_view kDirNotFound = "DIR_NOT_FOUND";

inline constexpr std::string_view kEmptyFileName = "文件名不能为空";
inline constexpr std::string_view kInvalidFileName = "文件名不合法";
inline constexpr std::string_view kFileMissing = "文件不存在";
inline constexpr std::string_view kFileTooLarge = "文件过大（上限 64 MiB）";
inline constexpr std::string_view kNotUtf8 = "文件内容不是有效的 UTF-8 文本";
inline constexpr std::string_view kEmptySourcePath = "源路径不能为空";
inline constexpr std::string_view kSourceNotAFile = "源文件不存在或不是文件";
inline constexpr std::string_view kCopyFailed = "复制文件失败: {}";
inline constexpr std::string_view kWriteFailed = "写入文件失败: {}";
inline constexpr std::string_view kCreateFolderFailed = "创建目录失败: {}";
inline constexpr std::string_view kInvalidEntry = "文件名不合法: {}";
inline constexpr std::string_view kDeleteFailed = "无法删除 {}: {}";

}  // namespace mbl
