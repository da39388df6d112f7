/*
 * Binds both scan commands, injecting the app and the shared ScanState into the start and only the
 * state into cancel.
 */
#include "finderqv/scan_commands.h"

#include "finderqv/local_scan.h"

namespace mbl {

void register_scan_commands(CommandTable& table) {
  table.add_async("scan_local_mossbell", scan_local_mossbell, inject::app, inject::state<ScanState>);
  table.add_async("cancel_scan_local_mossbell", cancel_scan_local_mossbell,
                  inject::state<ScanState>);
}

}  // namespace mbl
