#pragma once
// Installing an extension by a shallow Git clone into a new folder, with
// Git's output streamed to the dialog as it comes.
#include <asio.hpp>
#include <expected>
#include <optional>
#include <string>

#include "lib/app.h"
#include "types/settings_records.h"

namespace mbl {

// The last part of the address without trailing "/" and ".git" endings
// (repo.git.git gives repo); may be empty. The address's credentials are
// taken off first: "https://user:token@host" gives host, never a name that
// shows the token in the log and in Git's own lines.
std::string extension_folder_name(std::string_view url);

asio::awaitable<std::expected<void, std::string>> install_extension_git(
    App& app, std::string url, std::optional<std::string> branch, std::string scope,
    LocalBellItem version);

}  // namespace mbl
