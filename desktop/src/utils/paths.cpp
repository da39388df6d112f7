#include "utils/paths.h"

#include "platform/current_exe.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

// The desktop program's source folder: a launcher started from a checkout
// keeps its data beside it, not inside it.
constexpr const char* kSourceFolderName = "desktop";

fs::path starting_path() {
  if (auto exe = platform::current_exe()) return *exe;
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

}  // namespace

fs::path app_config_path() {
  fs::path base = starting_path();
  std::error_code ec;
  const auto status = fs::status(base, ec);
  if (!ec && fs::exists(status) && !fs::is_directory(status)) base = base.parent_path();
  if (base.filename() == kSourceFolderName) base = base.parent_path();
  return base / "data/config.json";
}

fs::path app_data_dir() {
  auto parent = app_config_path().parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace mbl
