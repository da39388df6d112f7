/*
 * Keeps the single GitMirrorChange both in the GitMirrorRecord service and in a JSON marker file,
 * and hands it back once for undoing. put writes the file and then holds the change in memory.
 * take empties the memory slot, falls back to the file when memory is empty (as after a crash),
 * and deletes the file in every case, so a second take finds nothing. Both run under the record's
 * mutex.
 */
#include "mossbell/server/mirror_undo.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "types/json_parse.h"
#include "utils/data_layout.h"
#include "utils/file_write.h"
#include "utils/log.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

// These key names must match the ones read_marker looks for.
Json marker_json(const GitMirrorChange& change) {
  return Json{{"git", change.git},
              {"key", change.key},
              {"value", change.value},
              {"existedBefore", change.existed_before}};
}

std::optional<GitMirrorChange> read_marker() {
  std::ifstream in(git_mirror_marker_path(), std::ios::binary);
  // A missing file means there is no record, not an error.
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto json = parse_json(text.str());
  const auto string_at = [&](const char* key) -> std::optional<std::string> {
    if (!json || !json->is_object() || !json->contains(key) || !(*json)[key].is_string())
      return std::nullopt;
    return (*json)[key].get<std::string>();
  };
  auto git = string_at("git"), key = string_at("key"), value = string_at("value");
  // A file that is not JSON, or lacks any of the three strings, is ignored with a warning, and
  // take still deletes it.
  if (!git || !key || !value) {
    LOG_WARN(log::kMossbell, "git proxy 记录文件无法读取，已忽略: {}",
             git_mirror_marker_path().string());
    return std::nullopt;
  }
  // A missing or non-boolean existedBefore reads as false.
  const auto existed = json->find("existedBefore");
  return GitMirrorChange{*git, *key, *value, existed != json->end() && existed->is_boolean() &&
                                                 existed->get<bool>()};
}

}  // namespace

fs::path git_mirror_marker_path() { return current_data_layout().data() / "github-mirror.json"; }

void GitMirrorRecord::put(GitMirrorChange change) {
  std::lock_guard hold(mu_);
  // A failed write only warns. The change is still held in memory, so this run can still undo it,
  // but a crash would leave nothing on disk.
  if (auto written = write_file_atomically(git_mirror_marker_path(),
                                           write_compact(marker_json(change)));
      !written)
    LOG_WARN(log::kMossbell, "无法写入 git proxy 记录文件: {}", written.error().message());
  change_ = std::move(change);
}

std::optional<GitMirrorChange> GitMirrorRecord::take() {
  std::lock_guard hold(mu_);
  // Memory takes precedence over the file; when the write succeeded, both hold the same change.
  auto change = std::exchange(change_, std::nullopt);
  if (!change) change = read_marker();
  std::error_code ec;
  // Removal errors are ignored. A file left behind would be read again by a later take that finds
  // memory empty.
  fs::remove(git_mirror_marker_path(), ec);
  return change;
}

void record_git_mirror(App& app, GitMirrorChange change) {
  app.services().get<GitMirrorRecord>().put(std::move(change));
}

void undo_global_git_mirror(App& app) {
  if (auto change = app.services().get<GitMirrorRecord>().take())
    restore_global_git_mirror(*change);
}

}  // namespace mbl
