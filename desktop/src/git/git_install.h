#pragma once
// The launcher's own Git: a MinGit package unpacked as data/git, where the
// Git choice finds cmd/git. The package description says where it comes
// from and what it must hash to.
#include <asio.hpp>

#include <expected>
#include <string>
#include <vector>

#include "lib/app.h"
#include "installer/download_sources.h"
#include "utils/text.h"

namespace mbl {

struct GitPackage {
  std::string name;          // "MinGit"
  std::string version;       // "2.53.0.2"
  std::string archive_name;  // the file name at every source
  std::vector<DownloadSource> sources;
  std::string sha256;        // pinned for this version, lower-case hex
  std::string program;       // inside the archive: "cmd/git"
};

// The package this build installs. This system has no portable Git: the
// description lists no source.
GitPackage shipped_git_package();

// The text install_git answers when the package has no source.
std::string no_bundled_git_text(Lang lang);

// Command: installs the shipped package; see install_git_package.
asio::awaitable<std::expected<void, std::string>> install_git(App& app);

// Answers null once the new Git is in place, or the error text, with
// download-progress events on the way. Without a source it answers
// no_bundled_git_text at once and changes nothing.
asio::awaitable<std::expected<void, std::string>> install_git_package(App& app, GitPackage package);

}  // namespace mbl
