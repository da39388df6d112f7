#pragma once
#include "lib/command_table.h"

namespace mbl {

// get_local_ip_addresses, get_public_ip_addresses, check_network_availability,
// test_github_multi, test_network_proxy, test_github_connection,
// test_download_speed.
void register_network_commands(CommandTable& table);

}  // namespace mbl
