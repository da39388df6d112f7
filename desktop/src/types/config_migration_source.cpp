/*
 * Gives ConfigMigrationSource its record layout: four required text keys, with the key bellPath
 * mapped to the member bell_path.
 */
#include "types/config_migration_source.h"

namespace mbl {

using records::Absence;
using records::make_field;
using records::RecordSpec;

template <>
const RecordSpec<ConfigMigrationSource>& records::record_spec<ConfigMigrationSource>() {
  using R = ConfigMigrationSource;
  constexpr auto req = Absence::required;
  // The starting value is a plain value-initialized record, and each of the four strings is then
  // read from its key.
  static const RecordSpec<R> layout{"ConfigMigrationSource",
                                    [] { return R{}; },
                                    {make_field<&R::path, Text, R>("path", req),
                                     make_field<&R::bell_path, Text, R>("bellPath", req),
                                     make_field<&R::version, Text, R>("version", req),
                                     make_field<&R::display, Text, R>("display", req)}};
  return layout;
}

}  // namespace mbl
