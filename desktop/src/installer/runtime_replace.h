#pragma once
// A runtime folder (data/node, data/git) is replaced only by a new one that
// is known to work: the archive is extracted into a staging folder beside
// it, the new program must run, and only then do the processes of the old
// folder end and the new folder take its place. A bad archive or a program
// that does not run leaves the old runtime as it was.
#include <asio.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/app.h"
#include "utils/text.h"

namespace mbl {

struct RuntimeLayout {
  std::filesystem::path target;        // the folder to replace
  bool strip_top_folder = false;       // the archive holds one top folder
  std::filesystem::path program;       // relative to the folder: "bin/node"
  std::vector<std::string> check_args; // {"-v"}, {"--version"}
  std::string product;                 // "Node.js", "MinGit"
};

// Extracts (with "extracting" download-progress events), checks the new
// program and swaps the folders. The error is the extractor's text, the
// program check's text or the swap's text.
asio::awaitable<std::expected<void, std::string>> replace_runtime(App& app,
                                                                  std::filesystem::path archive,
                                                                  RuntimeLayout layout, Lang lang);

}  // namespace mbl
