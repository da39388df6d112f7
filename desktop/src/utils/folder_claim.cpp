/*
 * Keeps an in-process set of claimed folder keys under one mutex. take() inserts the folder's
 * normalized key and fails when the key is already there; the destructor erases it.
 */
#include "utils/folder_claim.h"

#include <mutex>
#include <set>
#include <system_error>

namespace mbl {
namespace {

namespace fs = std::filesystem;

std::mutex g_mu;
std::set<std::string> g_claimed;

std::string claim_key(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(folder, ec);
  // A path that weakly_canonical cannot resolve is still keyed by its lexical form.
  if (ec) key = folder.lexically_normal();
  // "a/b/" and "a/b" are one folder.
  if (key.filename().empty()) key = key.parent_path();
  return key.string();
}

}  // namespace

std::optional<FolderClaim> FolderClaim::take(const fs::path& folder) {
  std::string key = claim_key(folder);
  std::lock_guard hold(g_mu);
  if (!g_claimed.insert(key).second) return std::nullopt;
  return FolderClaim(std::move(key));
}

FolderClaim::~FolderClaim() {
  if (key_.empty()) return;
  std::lock_guard hold(g_mu);
  g_claimed.erase(key_);
}

}  // namespace mbl
