// The pages reach the backend only through the typed list in the frontend's
// bridge/commands.ts. A name there without a row in the command table is a
// button that answers "unknown command" at the first click; this test makes
// such a rename fail the build's tests instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lib/command_table.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCommandList =
    (fs::path(MOSSBELL_FIXTURES_DIR) / "../../../frontend/src/bridge/commands.ts").lexically_normal();

// Every name given to invoke(...) in the list, in the order written.
std::vector<std::string> invoked_names(const std::string& source) {
  static const std::regex call(R"(invoke(?:<[^(]*>)?\(\s*'([^']+)')");
  std::vector<std::string> names;
  for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
    names.push_back((*it)[1].str());
  return names;
}

}  // namespace

TEST(FrontendCommands, EveryCommandThePagesCallHasARow) {
  std::ifstream file(kCommandList);
  ASSERT_TRUE(file) << kCommandList;
  std::stringstream text;
  text << file.rdbuf();
  const auto names = invoked_names(text.str());
  // None found would mean the pattern no longer matches how the list is
  // written, not that all is well.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names)
    EXPECT_NE(mbl::command_table().find(name), nullptr) << "no command row named " << name;
}
