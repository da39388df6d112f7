#pragma once
// Texts shown to users in the language of the launcher setting. A module
// keeps its texts in one table of Text constants and picks the language
// when the text is produced:
//
//   constexpr Text kNotFound{"版本 {} 不存在", "Version {} not found"};
//   say(kNotFound, lang, name)
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace mbl {

enum class Lang { zh, en };

struct Text {
  std::string_view zh;
  std::string_view en;
  std::string_view in(Lang lang) const { return lang == Lang::en ? en : zh; }
};

// The text in `lang` with its {} placeholders filled in order.
template <class... Args>
std::string say(const Text& text, Lang lang, Args&&... args) {
  return fmt::format(fmt::runtime(text.in(lang)), std::forward<Args>(args)...);
}

}  // namespace mbl
