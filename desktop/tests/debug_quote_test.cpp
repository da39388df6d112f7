// The debug form of texts and paths in log lines.
#include "utils/debug_quote.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace mbl {
namespace {

TEST(DebugQuote, QuotesAndEscapesBackslashesAndQuotesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"/home/a b/", R"("/home/a b/")"},
      {R"(C:\Users\x)", R"("C:\\Users\\x")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(\")", R"("\\\"")"},
      {"tab\there 扩展", "\"tab\there 扩展\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(debug_quote(text), quoted) << text;
}

}  // namespace
}  // namespace mbl
