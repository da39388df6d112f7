/*
 * Helpers for the extension manager's tests: they turn command answers into JSON or error text,
 * lay out extension folders, and strip the time stamp from emitted git install log lines,
 * recording gtest failures when an input looks wrong.
 */
#include "support/extension_fixtures.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_dir.h"
#include "types/json_parse.h"

namespace mbl::testing {

Answer call(App& app, const std::string& name, const Json& args) {
  auto answer = invoke_command(app, name, args);
  EXPECT_TRUE(answer.has_value()) << name;
  // When no answer comes, this returns an error answer whose text is the JSON string "not taken",
  // so callers can go on after the recorded failure.
  return answer.value_or(Answer{false, "\"not taken\""});
}

Json result_of(const Answer& answer) {
  if (!answer.ok) return Json();
  // An ok answer whose text does not parse becomes the string "unparsable answer" rather than an
  // empty value.
  return parse_json(answer.json).value_or(Json("unparsable answer"));
}

std::string error_of(const Answer& answer) {
  if (answer.ok) return "";
  auto text = parse_json(answer.json);
  // An error that is not a JSON string is returned as its raw text.
  return text && text->is_string() ? text->get<std::string>() : answer.json;
}

std::filesystem::path make_extension(const std::filesystem::path& dir, const std::string& text,
                                     const std::string& file) {
  std::filesystem::create_directories(dir);
  write_file(dir / file, text);
  return dir;
}

std::vector<std::string> git_log_lines(const FakeApp& app) {
  static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
  std::vector<std::string> lines;
  for (const auto& e : app.events_named("git-install-log")) {
    const std::string line = e.payload.get<std::string>();
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The stamp "[HH:MM:SS] " is 11 characters long. min keeps substr in range for shorter lines,
    // which have already failed the expectation above.
    lines.push_back(line.substr(std::min<std::size_t>(11, line.size())));
  }
  return lines;
}

}  // namespace mbl::testing
