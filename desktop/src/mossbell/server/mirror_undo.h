#pragma once
// The one record of what the server start wrote to the global Git
// configuration. It is kept in memory and in a marker file in the data
// folder, so that a launcher that crashed with the mirror set still undoes
// it at its next start or exit. Each record is undone once, whichever comes
// first: the server ending by itself, a stop, the desktop window's close,
// the launcher's exit.
#include <filesystem>
#include <mutex>
#include <optional>

#include "lib/app.h"
#include "mossbell/server/git_mirror.h"

namespace mbl {

class GitMirrorRecord {
 public:
  void put(GitMirrorChange change);
  // The record, forgotten at once (also from the marker file).
  std::optional<GitMirrorChange> take();

 private:
  std::mutex mu_;
  std::optional<GitMirrorChange> change_;
};

// data/github-mirror.json
std::filesystem::path git_mirror_marker_path();

// Records what a start wrote.
void record_git_mirror(App& app, GitMirrorChange change);

// Undoes the recorded change, if any; with no record nothing runs. Never
// fails.
void undo_global_git_mirror(App& app);

}  // namespace mbl
