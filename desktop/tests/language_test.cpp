/*
 * Checks is_english against a fake list of system languages installed through
 * ScopedPreferredLanguages. An explicit setting counts as English only when it is exactly "en" or
 * "en-US". Only the lowercase word "auto" consults the system, and then only its first preferred
 * language is judged. FakeSystem counts each query, so the tests can prove that explicit values
 * never ask and that "auto" asks once per call with nothing cached.
 */
#include "utils/language.h"

#include "platform/locale.h"

#include <gtest/gtest.h>

#include <atomic>

using mbl::is_english;
using mbl::platform::ScopedPreferredLanguages;

namespace {

// The system as tests see it: a fixed list, and a count of the questions.
struct FakeSystem {
  // Returned by value at each query rather than captured at install, so a test can change it while
  // installed.
  std::vector<std::string> languages;
  std::atomic<int> asked{0};
  // The query lambda captures this, so the FakeSystem must outlive the returned scope. Keeping the
  // scope alive keeps the fake installed.
  ScopedPreferredLanguages install() {
    return ScopedPreferredLanguages(mbl::platform::LanguageQuery([this] {
      ++asked;
      return languages;
    }));
  }
};

}  // namespace

TEST(IsEnglish, ExplicitValuesAreMatchedExactlyWithoutAskingTheSystem) {
  FakeSystem system{{"en-US"}};
  auto scope = system.install();
  struct Case {
    const char* lang;
    bool english;
  };
  // Letter case, surrounding spaces and other English tags all fail: matching is byte-exact.
  // "Auto" and " auto" are not taken as the automatic setting either.
  for (const Case& c : {Case{"en", true}, Case{"en-US", true}, Case{"en-us", false},
                        Case{"EN", false}, Case{"en-GB", false}, Case{"English", false},
                        Case{"", false}, Case{"zh-CN", false}, Case{"Auto", false},
                        Case{"AUTO", false}, Case{" auto", false}, Case{"en ", false}}) {
    EXPECT_EQ(is_english(c.lang), c.english) << '"' << c.lang << '"';
  }
  // None of the twelve calls above queried the system.
  EXPECT_EQ(system.asked, 0);
}

TEST(IsEnglish, AutoFollowsTheFirstPreferredLanguageOfTheSystem) {
  struct Case {
    std::vector<std::string> languages;
    bool english;
  };
  // Under "auto", "en" in any letter case counts, alone or with a region. A lone "e", an empty
  // name and an empty list all give false.
  const std::vector<Case> cases = {
      {{"en-GB"}, true},
      {{"EN-us"}, true},
      {{"en"}, true},
      {{"En-AU", "zh-CN"}, true},
      {{"zh-Hans-CN"}, false},
      {{"ja-JP", "en-US"}, false},  // only the first choice counts
      {{"e"}, false},
      {{""}, false},
      {{}, false},  // no language named: the Chinese fallback
  };
  for (const auto& c : cases) {
    // A fresh FakeSystem per case, so the count starts at zero each time.
    FakeSystem system{c.languages};
    auto scope = system.install();
    EXPECT_EQ(is_english("auto"), c.english)
        << (c.languages.empty() ? std::string("(none)") : c.languages.front());
    EXPECT_EQ(system.asked, 1) << "asked afresh at every call, nothing cached";
  }
}

TEST(IsEnglish, AutoSeesAChangeOfTheSystemLanguageAtTheNextCall) {
  FakeSystem system{{"zh-CN"}};
  auto scope = system.install();
  EXPECT_FALSE(is_english("auto"));
  // Seen at the next call because the query reads this field afresh.
  system.languages = {"en-US"};
  EXPECT_TRUE(is_english("auto"));
}
