#pragma once
// Every event the backend sends to the page, by name. Senders name events
// only through these constants, so a mistyped name does not build.
#include <string_view>

namespace mbl {

struct EventName {
  std::string_view name;
};

namespace events {
// Server process control.
inline constexpr EventName kProcessLog{"process-log"};
inline constexpr EventName kProcessExit{"process-exit"};
inline constexpr EventName kProcessIntentionalStop{"process-intentional-stop"};
inline constexpr EventName kBellDesktopReady{"bell-desktop-ready"};
inline constexpr EventName kBellNetworkReady{"bell-network-ready"};
inline constexpr EventName kBellMissingDep{"bell-missing-dep"};
inline constexpr EventName kBellDepRepaired{"bell-dep-repaired"};
// Installs: versions, dependencies and deletions; Node.js and Git.
inline constexpr EventName kInstallProgress{"install-progress"};
inline constexpr EventName kDownloadProgress{"download-progress"};
// The disk scan for installations.
inline constexpr EventName kScanProgress{"scan-local-mossbell-progress"};
inline constexpr EventName kScanTimer{"scan-local-mossbell-timer"};
inline constexpr EventName kScanFound{"scan-local-mossbell-found"};
// Extensions: launcher steps and Git's own output.
inline constexpr EventName kGitInstallLog{"git-install-log"};
// User-data migration.
inline constexpr EventName kResourceMigrationProgress{"resource-migration-progress"};
// The reachability check.
inline constexpr EventName kItdogCheckProgress{"itdog-check-progress"};
// The shell: self-update download progress and a held close request of the
// main window.
inline constexpr EventName kUpdaterProgress{"updater://progress"};
inline constexpr EventName kWindowCloseRequested{"window-close-requested"};
}  // namespace events

}  // namespace mbl
