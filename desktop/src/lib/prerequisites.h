#pragma once
// The checks the launcher makes before anything else exists: a recent
// enough system, the web engine and the C++ runtime. When one is missing the
// user is told in a message box and may be sent to its download page; the
// process then ends with exit code 1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/message_box.h"
#include "platform/registry.h"

namespace mbl {

// True when the web engine is recorded at that place: the value "pv" has a
// text type and, without its trailing NULs, is neither empty nor "0.0.0.0"
// (a runtime that was registered and then removed).
bool probe_webview2_runtime(const platform::Registry& registry, platform::RegRoot root,
                            std::string_view sub_key);

// True when "<base_key>\x64" records "Installed" as the 32-bit number 1.
bool probe_vc_runtime(const platform::Registry& registry, platform::RegRoot root,
                      std::string_view base_key);

enum class PrerequisiteVerdict { run, exit };

struct PrerequisiteDecision {
  PrerequisiteVerdict verdict = PrerequisiteVerdict::run;
  // The download page to open before the process ends.
  std::optional<std::string> page_to_open;
  // 0 to go on and run, 1 to end the process.
  int exit_code() const { return verdict == PrerequisiteVerdict::run ? 0 : 1; }
  bool operator==(const PrerequisiteDecision&) const = default;
};

// The decision, asking the user through `boxes` where needed.
// `os_major_version` is nullopt when the system's version cannot be read;
// the version check is then skipped.
PrerequisiteDecision prerequisite_checks_decide(const platform::Registry& registry,
                                                platform::MessageBoxes& boxes,
                                                std::optional<std::uint32_t> os_major_version);

// The checks on this system (which reports no Windows version): decides,
// opens the page when one is chosen (a failure to open it is ignored), and
// answers true when the application may run; false means exit code 1.
bool prerequisite_checks(const platform::Registry& registry, platform::MessageBoxes& boxes);

}  // namespace mbl
