/*
 * Decides which files of a source data folder take part in a migration and what category each
 * belongs to. Walker recurses through the folder and drops the fixed skip list and the excluded
 * categories. It records each kept regular file with its path relative to the source, its
 * destination under the target and its size. The first read error is remembered while the walk
 * goes on. migration_category maps a path to a label, and the exclusion sets are matched against
 * those same labels.
 */
#include "mossbell/migration/migration_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

// The folder of the served application's built-in default character.
constexpr std::string_view kBuiltInCharacter = "default_Bell";

// Categories are compared by these labels, so an exclusion list must hold the labels, or the bare
// folder name for a folder not listed here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kCategories{{
    {"characters", "角色卡"},
    {"chats", "历史聊天记录"},
    {"worlds", "世界书"},
    {"themes", "主题"},
    {"backups", "备份"},
    {"extensions", "扩展"},
    {"assets", "资源文件"},
    {"backgrounds", "聊天背景"},
    {"user-avatars", "用户头像"},
    {"QuickReplies", "快捷回复"},
    {"context", "上下文模板"},
    {"instruct", "指令模板"},
    {"sysprompt", "系统提示词"},
    {"vectors", "向量数据"},
    {"personas", "角色扮演人设"},
    {"movingUI", "移动UI布局"},
    {"openai_histories", "OpenAI对话历史"},
}};

// Relative paths built on Windows use backslashes; the rules below compare with '/'.
std::string normalised(std::string_view rel_path) {
  std::string out(rel_path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Compares whole path components, so "extensions-old" does not count as under "extensions".
bool is_or_under(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() &&
                            path[folder.size()] == '/');
}

struct Walker {
  const fs::path& source;
  const fs::path& target;
  const CategorySet& excluded;
  MigrationWalk out;

  void fail(const fs::path& where, const std::error_code& ec) {
    // Only the first failure is kept; the walk goes on past it.
    if (!out.error) out.error = fmt::format("{}: {}", to_utf8_lossy(where.string()), ec.message());
  }

  void consider(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::path rel = entry.path().lexically_relative(source);
    // The source folder itself has an empty relative path and is never a file to copy.
    if (rel.empty()) return;
    std::string rel_text = to_utf8_lossy(rel.string());
    if (is_migration_skipped_path(rel_text) || is_category_excluded(rel_text, excluded)) return;
    const auto size = entry.file_size(ec);
    // A size that cannot be read is recorded as 0, and the file is still planned.
    out.files.push_back({entry.path(), rel_text, target / rel_text, ec ? 0 : size});
  }

  void walk(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(folder, ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // symlink_status reports a link as a link, so a link is neither walked into nor recorded.
      const auto status = it->symlink_status(ec);
      if (ec) {
        fail(it->path(), ec);
        continue;
      }
      if (fs::is_directory(status)) walk(it->path());
      if (fs::is_regular_file(status)) consider(*it);
    }
    // This is the error left by the last increment, if any.
    if (ec) fail(folder, ec);
  }
};

}  // namespace

std::string migration_category(std::string_view rel_path) {
  const std::string path = normalised(rel_path);
  std::vector<std::string_view> segments;
  std::string_view rest = path;
  for (;;) {
    const auto slash = rest.find('/');
    segments.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // "default-user/chats/x.jsonl" uses "chats", and "assets/a.png" uses "assets". A bare
  // "default-user" has only one segment and becomes its own category.
  const std::string_view key =
      segments.size() >= 2 && segments[0] == "default-user" ? segments[1] : segments[0];
  for (const auto& [folder, label] : kCategories)
    if (folder == key) return std::string(label);
  return std::string(key);
}

bool is_migration_skipped_path(std::string_view rel_path) {
  const std::string path = normalised(rel_path);
  const std::string character = fmt::format("default-user/characters/{}", kBuiltInCharacter);
  // Only the top-level extensions folder matches; "default-user/extensions" is not covered by this
  // rule.
  return is_or_under(path, "_webpack") || path == "cookie-secret.txt" ||
         is_or_under(path, character) || is_or_under(path, "extensions");
}

bool is_category_excluded(std::string_view rel_path, const CategorySet& excluded) {
  // With no exclusions, the category lookup is skipped.
  return !excluded.empty() && excluded.contains(migration_category(rel_path));
}

std::vector<CategorySet> exclusion_sets(
    const std::optional<std::vector<std::vector<std::string>>>& per_source, std::size_t sources) {
  std::vector<CategorySet> out(sources);
  // Entries beyond the number of sources are ignored, and sources without an entry get an empty
  // set.
  for (std::size_t i = 0; per_source && i < sources && i < per_source->size(); ++i)
    out[i] = CategorySet((*per_source)[i].begin(), (*per_source)[i].end());
  return out;
}

MigrationWalk walk_migration_source(const fs::path& source, const fs::path& target,
                                    const CategorySet& excluded) {
  Walker walker{source, target, excluded, {}};
  std::error_code ec;
  const auto status = fs::symlink_status(source, ec);
  // A missing source gives an empty walk with no error.
  if (ec || !fs::exists(status)) return {};
  walker.walk(source);
  return std::move(walker.out);
}

bool is_same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // If equivalent fails, for example because one path is missing, the folders count as different.
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace mbl
