#pragma once
// The server's standard error: every line goes to the frontend, and the
// npm packages the server says it cannot find are collected and reported
// once that output has ended, which starts the repair loop.
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app.h"

namespace mbl {

// The package an error line reports missing ("Cannot find package 'x'",
// "Cannot find module '@s/x/lib'", ...), reduced to the name npm installs
// ("x", "@s/x"): nothing for other lines, built-in modules, relative or
// absolute paths, and names npm would not take.
std::optional<std::string> missing_package_in(std::string_view line);

// Forwards one server's standard-error lines from its reader and keeps the
// missing names, each once, in the order first seen.
class MissingPackageCollector {
 public:
  explicit MissingPackageCollector(App& app) : app_(app) {}
  void forward(const std::string& line);

  // Once the output has ended: "bell-missing-dep" with the names and the
  // installation folder, when there is any name.
  void report(const std::filesystem::path& version_dir);

 private:
  App& app_;
  std::mutex mu_;
  std::vector<std::string> names_;
  std::set<std::string, std::less<>> seen_;
};

}  // namespace mbl
