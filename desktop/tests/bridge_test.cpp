// The dispatcher on tables of test commands: argument rules, refusal texts,
// answers, sync and async alike, without a window.
#include "lib/bridge.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "lib/command_table.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/temp_dir.h"
#include "utils/logging.h"

using namespace mbl;
using mbl::testing::Answer;
using mbl::testing::FakeApp;
using namespace std::chrono_literals;

namespace {

// Every argument kind of the bridge, echoed back.
Json echo(const std::string& name, bool flag, std::uint16_t port,
          const std::vector<std::string>& tags,
          const std::optional<std::vector<std::vector<std::string>>>& groups,
          const std::optional<std::string>& note, const std::vector<std::uint8_t>& bytes) {
  return Json{{"name", name},
              {"flag", flag},
              {"port", port},
              {"tags", tags},
              {"groups", groups ? Json(*groups) : Json()},
              {"note", note ? Json(*note) : Json()},
              {"bytes", bytes}};
}

asio::awaitable<Json> echo_async(std::string name, bool flag, std::uint16_t port,
                                 std::vector<std::string> tags,
                                 std::optional<std::vector<std::vector<std::string>>> groups,
                                 std::optional<std::string> note, std::vector<std::uint8_t> bytes) {
  co_return echo(name, flag, port, tags, groups, note, bytes);
}

template <class Add>
void add_echo(Add add) {
  add(arg<std::string>("name"), arg<bool>("flag"), arg<std::uint16_t>("port"),
      arg<std::vector<std::string>>("tags"),
      optional_arg<std::vector<std::vector<std::string>>>("groups"),
      optional_arg<std::string>("note"), arg<std::vector<std::uint8_t>>("bytes"));
}

const CommandTable& test_table() {
  static const CommandTable table = [] {
    CommandTable t;
    add_echo([&](auto... specs) { t.add_sync("echo", echo, specs...); });
    add_echo([&](auto... specs) { t.add_async("echo_async", echo_async, specs...); });
    t.add_sync("count", [] { return 3; });
    t.add_async("count_async", []() -> asio::awaitable<int> { co_return 3; });
    t.add_sync("fail", []() -> std::expected<void, std::string> {
      return std::unexpected("Unknown directory type: x");
    });
    t.add_async("fail_async", []() -> asio::awaitable<std::expected<Json, std::string>> {
      co_return std::unexpected("disk \"full\"");
    });
    t.add_sync("boom", []() -> Json { throw std::runtime_error("kaput"); });
    t.add_async("boom_async", []() -> asio::awaitable<Json> {
      throw std::runtime_error("kaput");
      co_return Json();
    });
    t.add_sync("boom_silent", []() -> Json { throw 7; });
    return t;
  }();
  return table;
}

Json full_payload() {
  return Json::parse(R"({"name":"Ann","flag":true,"port":65535,"tags":["a","b"],
                         "groups":[["x"],[]],"note":"hi","bytes":[0,255]})");
}

Json with(Json payload, const std::string& key, Json value) {
  payload[key] = std::move(value);
  return payload;
}

Json without(Json payload, const std::string& key) {
  payload.erase(key);
  return payload;
}

Answer refused(std::string_view command, std::string_view key, std::string_view reason) {
  return {false, write_compact(Json(
                     fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason)))};
}

}  // namespace

TEST(Bridge, ArgumentRulesAreTheSameForSyncAndAsyncCommands) {
  FakeApp app;
  for (const std::string command : {"echo", "echo_async"}) {
    const auto missing = [&](std::string_view key) {
      return fmt::format("command {} missing required key {}", command, key);
    };
    struct Case {
      const char* name;
      Payload payload;
      Answer expected;
    };
    const Case cases[] = {
        {"every kind read",
         full_payload(),
         {true, R"({"name":"Ann","flag":true,"port":65535,"tags":["a","b"],"groups":[["x"],[]],)"
                R"("note":"hi","bytes":[0,255]})"}},
        {"optional keys missing or null are absent",
         with(without(full_payload(), "groups"), "note", nullptr),
         {true, R"({"name":"Ann","flag":true,"port":65535,"tags":["a","b"],"groups":null,)"
                R"("note":null,"bytes":[0,255]})"}},
        {"keys the command does not name are ignored",
         with(with(full_payload(), "file_name", "x"), "extra", Json::array({1})),
         {true, R"({"name":"Ann","flag":true,"port":65535,"tags":["a","b"],"groups":[["x"],[]],)"
                R"("note":"hi","bytes":[0,255]})"}},
        {"required key missing", without(full_payload(), "name"),
         refused(command, "name", missing("name"))},
        {"required key null", with(full_payload(), "name", nullptr),
         refused(command, "name", "invalid type: null, expected a string")},
        {"a string is no boolean", with(full_payload(), "flag", "true"),
         refused(command, "flag", "invalid type: string \"true\", expected a boolean")},
        {"u16 above its range", with(full_payload(), "port", 70000),
         refused(command, "port", "invalid value: integer `70000`, expected u16")},
        {"u16 below its range", with(full_payload(), "port", -1),
         refused(command, "port", "invalid value: integer `-1`, expected u16")},
        {"a float is no u16", with(full_payload(), "port", 80.5),
         refused(command, "port", "invalid type: floating point `80.5`, expected u16")},
        {"byte above 255", with(full_payload(), "bytes", Json::array({1, 256})),
         refused(command, "bytes", "invalid value: integer `256`, expected u8")},
        {"optional of the wrong type is refused",
         with(full_payload(), "groups", Json::array({"x"})),
         refused(command, "groups", "invalid type: string \"x\", expected a sequence")},
        {"the first refusal in argument order wins",
         with(without(full_payload(), "tags"), "flag", 1),
         refused(command, "flag", "invalid type: integer `1`, expected a boolean")},
        {"a payload that is no object holds no keys", Json::array({"Ann"}),
         refused(command, "name", missing("name"))},
        {"a bytes payload cannot give a value", Bytes{1, 2, 3},
         refused(command, "name",
                 fmt::format("command {} expected a value for key name but the IPC call used a "
                             "bytes payload",
                             command))},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(invoke_command(app, command, c.payload, test_table()), c.expected)
          << command << ": " << c.name;
    }
  }
}

TEST(Bridge, AnswersResultsErrorsAndCrashes) {
  FakeApp app;
  struct Case {
    const char* command;
    Payload payload;
    Answer expected;
  };
  const Case cases[] = {
      // A command that reads no payload argument never looks at the payload.
      {"count", Bytes{9}, {true, "3"}},
      {"count_async", Json("anything"), {true, "3"}},
      {"fail", Json::object(), {false, R"("Unknown directory type: x")"}},
      {"fail_async", Json::object(), {false, R"("disk \"full\"")"}},
      {"boom", Json::object(), {false, R"("command boom panicked with message \"kaput\"")"}},
      {"boom_async",
       Json::object(),
       {false, R"("command boom_async panicked with message \"kaput\"")"}},
      {"boom_silent", Json::object(), {false, R"("command boom_silent panicked")"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(invoke_command(app, c.command, c.payload, test_table()), c.expected) << c.command;
}

TEST(Bridge, NamesMatchWholeAndExactly) {
  FakeApp app;
  for (const char* name : {"Echo", "echo ", " echo", "ech", "echo_asyn", "echo_async2", ""}) {
    EXPECT_EQ(invoke_command(app, name, Json::object(), test_table()), std::nullopt)
        << '"' << name << '"';
  }
  EXPECT_EQ(command_not_found_text("Greet "), "Command Greet  not found");
}

TEST(Bridge, AsyncCommandsRunTogetherAndEachGetsItsOwnAnswer) {
  FakeApp app;
  constexpr int kCalls = 16;
  auto arrived = std::make_shared<std::atomic<int>>(0);
  CommandTable table;
  // Each body waits until every call has started: calls run one after the
  // other would never finish.
  table.add_async(
      "rendezvous",
      [arrived](std::string tag) -> asio::awaitable<std::string> {
        arrived->fetch_add(1);
        asio::steady_timer timer(co_await asio::this_coro::executor);
        while (arrived->load() < kCalls) {
          timer.expires_after(1ms);
          co_await timer.async_wait(asio::use_awaitable);
        }
        co_return tag;
      },
      arg<std::string>("tag"));

  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < kCalls; ++i) {
    auto promise = std::make_shared<std::promise<Answer>>();
    answers.push_back(promise->get_future());
    ASSERT_TRUE(dispatch(table, Invocation{"rendezvous", Json{{"tag", std::to_string(i)}}, &app,
                                           [promise](bool ok, std::string json) {
                                             promise->set_value({ok, std::move(json)});
                                           },
                                           "main"}));
  }
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_EQ(answers[i].wait_for(60s), std::future_status::ready) << i;
    EXPECT_EQ(answers[i].get(), (Answer{true, fmt::format("\"{}\"", i)}));
  }
}

TEST(Bridge, AnAsyncCommandDroppedWithItsRuntimeIsStillAnswered) {
  std::optional<Answer> answer;
  {
    FakeApp app;
    app.runtime().shutdown();
    ASSERT_TRUE(dispatch(test_table(), Invocation{"count_async", Json::object(), &app,
                                                  [&answer](bool ok, std::string json) {
                                                    answer = Answer{ok, std::move(json)};
                                                  },
                                                  "main"}));
    EXPECT_EQ(answer, std::nullopt);
  }
  EXPECT_EQ(answer, (Answer{false, R"("command count_async was cancelled")"}));
}

TEST(Bridge, AThrowingBodyLeavesOneCrashLine) {
  mbl::testing::TempDir dir;
  ASSERT_TRUE(init_logging(dir.path()).has_value());
  FakeApp app;
  invoke_command(app, "boom", Json::object(), test_table());
  invoke_command(app, "boom_async", Json::object(), test_table());
  flush_log();
  const std::string log = mbl::testing::read_file(dir / "logs/launcher.log");
  std::size_t crash_lines = 0;
  for (std::size_t at = log.find("程序发生致命崩溃 (Panic) @ unknown: kaput");
       at != std::string::npos; at = log.find("程序发生致命崩溃 (Panic)", at + 1)) {
    ++crash_lines;
  }
  EXPECT_EQ(crash_lines, 2u) << log;
}

// The permission table checked by the dispatcher, per calling window: a
// facility runs only where the window's set grants it, the program's own
// commands from every window.
TEST(Bridge, FacilitiesAnswerOnlyWindowsWhoseSetGrantsThem) {
  FakeApp app;
  for (const char* label : {"main", "mossbell-desktop", "itdog-check-v4"}) app.add_window(label);
  auto runs = std::make_shared<std::atomic<int>>(0);
  CommandTable table;
  // Each body answers the label of the window that called it.
  const auto window_label = [runs](const std::shared_ptr<Window>& w) {
    runs->fetch_add(1);
    return w->label();
  };
  for (const char* name : {"plugin:window|minimize", "plugin:window|close", "plugin:window|guard_close",
                           "plugin:clipboard|write_text", "plugin:clipboard|read_text"})
    table.add_sync(name, window_label, inject::window<>);
  table.add_async(
      "plugin:http|fetch",
      [window_label](std::shared_ptr<Window> w) -> asio::awaitable<std::string> {
        co_return window_label(w);
      },
      inject::window<>);
  table.add_sync("get_app_config", [runs] {
    runs->fetch_add(1);
    return "own";
  });

  struct Case {
    const char* label;
    const char* command;
    bool allowed;
  };
  const Case cases[] = {
      {"main", "plugin:window|minimize", true},
      {"main", "plugin:window|guard_close", true},
      {"main", "plugin:clipboard|read_text", true},
      {"main", "plugin:http|fetch", true},
      {"mossbell-desktop", "plugin:window|minimize", true},
      {"mossbell-desktop", "plugin:clipboard|write_text", true},
      {"mossbell-desktop", "plugin:clipboard|read_text", false},
      {"mossbell-desktop", "plugin:http|fetch", false},
      {"mossbell-desktop", "plugin:window|guard_close", false},
      {"itdog-check-v4", "plugin:window|close", true},
      {"itdog-check-v4", "plugin:window|minimize", false},
      {"itdog-check-v4", "plugin:clipboard|write_text", false},
      {"Main", "plugin:window|close", false},
      {"", "plugin:window|close", false},
      {"main", "get_app_config", true},
      {"mossbell-desktop", "get_app_config", true},
      {"itdog-check-v4", "get_app_config", true},
      {"", "get_app_config", true},
  };
  for (const auto& c : cases) {
    const int before = runs->load();
    const auto answer = invoke_command(app, c.command, Json::object(), table, c.label);
    ASSERT_TRUE(answer) << c.label << " " << c.command;
    const std::string own = std::string_view(c.command).starts_with("plugin:") ? c.label : "own";
    const Answer expected =
        c.allowed ? Answer{true, write_compact(Json(own))}
                  : Answer{false, write_compact(Json(not_allowed_text(c.command, c.label)))};
    EXPECT_EQ(*answer, expected) << c.label << " " << c.command;
    EXPECT_EQ(runs->load() - before, c.allowed ? 1 : 0) << "a refused body must not run";
  }
  EXPECT_EQ(not_allowed_text("plugin:http|fetch", "mossbell-desktop"),
            "plugin:http|fetch not allowed on window mossbell-desktop");
}

TEST(Bridge, TheCallingWindowIsRefusedWhenItIsGone) {
  FakeApp app;
  CommandTable table;
  table.add_sync("plugin:window|close", [](const std::shared_ptr<Window>&) {}, inject::window<>);
  EXPECT_EQ(invoke_command(app, "plugin:window|close", Json::object(), table, "main"),
            (Answer{false, R"("window main not found")"}));
  app.add_window("main");
  EXPECT_EQ(invoke_command(app, "plugin:window|close", Json::object(), table, "main"),
            (Answer{true, "null"}));
}
