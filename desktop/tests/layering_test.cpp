// Every #include "…" of the program's sources points down the layers, never
// up: the operating-system layer at the bottom, then the leaf folders, the
// records, the application's face, the features, the composition root and
// the shell on top. Includes within one layer are free.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSources = (fs::path(MOSSBELL_FIXTURES_DIR) / "../../src").lexically_normal();

enum Layer { kPlatform = 1, kLeaf, kRecords, kFace, kFeature, kRoot, kShell };

const std::map<std::string, Layer> kFolderLayers = {
    {"platform", kPlatform},  {"utils", kLeaf},         {"async", kLeaf},
    {"types", kRecords},      {"config", kFeature},     {"installer", kFeature},
    {"node", kFeature},       {"git", kFeature},        {"mossbell", kFeature},
    {"finderqv", kFeature},   {"extensions", kFeature}, {"character", kFeature},
    {"chat", kFeature},       {"worldinfo", kFeature},  {"userdata", kFeature},
    {"elevation", kFeature},  {"updater", kFeature},    {"network", kFeature},
    {"shell", kShell},
};

// lib/ is two layers: the application's face, which every feature sees, and
// the composition root, the only code that knows every feature.
const std::set<std::string> kCompositionRoot = {
    "commands.cpp",  "setup.cpp",      "exit_cleanup.h",   "exit_cleanup.cpp",
    "lifecycle.h",   "prerequisites.h", "prerequisites.cpp", "main_window.h",
    "main_window.cpp", "shell_commands.h", "shell_commands.cpp", "app_context.h",
    "app_context.cpp",
};

// The path of a file below src/, with "/" separators.
std::optional<Layer> layer_of(const std::string& relative) {
  if (relative == "main.cpp") return kShell;
  const auto slash = relative.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string folder = relative.substr(0, slash);
  if (folder == "lib") {
    return kCompositionRoot.contains(fs::path(relative).filename().string()) ? kRoot : kFace;
  }
  const auto it = kFolderLayers.find(folder);
  if (it == kFolderLayers.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> quoted_includes(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, include)) out.push_back(m[1]);
  return out;
}

}  // namespace

TEST(Layering, EveryFolderHasALayer) {
  for (const auto& entry : fs::recursive_directory_iterator(kSources)) {
    if (!entry.is_regular_file()) continue;
    const auto relative = fs::relative(entry.path(), kSources).generic_string();
    EXPECT_TRUE(layer_of(relative).has_value()) << relative << " lies in no known layer";
  }
}

TEST(Layering, IncludesPointDownOnly) {
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSources)) {
    if (!entry.is_regular_file()) continue;
    const auto relative = fs::relative(entry.path(), kSources).generic_string();
    const auto own = layer_of(relative);
    if (!own) continue;
    for (const auto& target : quoted_includes(entry.path())) {
      const auto theirs = layer_of(target);
      if (!theirs) continue;  // a header beside the file or outside src/
      ++checked;
      EXPECT_LE(*theirs, *own) << relative << " includes " << target << ", a higher layer";
    }
  }
  EXPECT_GT(checked, 500) << "the sources were not found at " << kSources;
}
