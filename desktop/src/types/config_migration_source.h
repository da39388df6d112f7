#pragma once
// One config.yaml of another installation that may replace the managed one.
#include <string>

#include "types/record.h"

namespace mbl {

struct ConfigMigrationSource {
  std::string path;       // <installation>/default/config.yaml
  std::string bell_path;  // the installation folder as the settings hold it
  std::string version;
  std::string display;    // "{version} ({bellPath})"
};

MBL_DECLARE_RECORD(ConfigMigrationSource);

}  // namespace mbl
