#pragma once
// Runtime archives made at test time: a Node.js tarball whose bin/node runs
// the machine's real node (and whose npm is the machine's npm), and a MinGit
// ZIP whose cmd/git runs the machine's real git.
#include <string>
#include <vector>

namespace mbl::testing {

struct NodeTarballOptions {
  // bin/node exits with this code instead of running node.
  int node_exit = -1;
  // Plain files added below include/, so the archive has many entries.
  int filler_files = 60;
};

// node-v22.12.0-linux-x64.tar.xz content.
std::string node_tarball(const NodeTarballOptions& options = {});
// The number of entries node_tarball writes.
std::size_t node_tarball_entries(const NodeTarballOptions& options = {});

// A ZIP with cmd/git (runs the machine's git) and a few more entries.
std::string git_zip();

// Lower-case hex SHA-256 of `bytes`.
std::string sha256_hex(const std::string& bytes);

// A SHASUMS256.txt: one "<hash>  <name>" line per (name, bytes) pair.
std::string shasums(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace mbl::testing
