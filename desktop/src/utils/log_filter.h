#pragma once
// The level filter of the log: a comma-separated list of entries, each either
// a bare level (the level of every target no entry names) or `target=level`.
// An entry applies to its target and to every target below it in the `::`
// path; the longest matching target wins, and of two entries for the same
// target the later one. Without a bare level, targets no entry names log
// nothing. Levels: off, error, warn, info, debug and trace (the same as
// debug here, the finest level there is); names are matched ignoring ASCII
// case.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/log.h"

namespace mbl::log {

inline constexpr std::string_view kDefaultFilter = "info,mossbell_launcher_lib=debug";
inline constexpr const char* kFilterVariable = "MOSSBELL_LOG";

class Filter {
 public:
  // Nothing when the text is not a valid filter as a whole: an unknown level,
  // an entry that is not `level` or `target=level`, or no entry at all.
  static std::optional<Filter> parse(std::string_view text);

  // From MOSSBELL_LOG when it is set and valid, else the default filter.
  // An invalid value is not reported: there is no log yet to report it to.
  static Filter from_environment();

  bool allows(std::string_view target, Level level) const;

 private:
  // The finest level let through, or nothing for "off".
  using Threshold = std::optional<Level>;
  struct Rule {
    std::string target;
    Threshold threshold;
  };

  bool add_entry(std::string_view entry);
  Threshold threshold_for(std::string_view target) const;

  Threshold default_;
  std::vector<Rule> rules_;
};

}  // namespace mbl::log
