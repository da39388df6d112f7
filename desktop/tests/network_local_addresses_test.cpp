// The local addresses of the LAN link: the adapter table built from what
// the system lists, and the real command on this machine.
#include "network/local_addresses.h"
#include "network/route_probe.h"

#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/parsed_json.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
using platform::AdapterAddress;
using platform::AdapterDetails;
using platform::AddressFamily;

namespace {

// Builds an IPv4 entry with the aggregate's fields in order: adapter name, family, address text.
// v6 below differs only in the family.
AdapterAddress v4(std::string adapter, std::string text) {
  return {std::move(adapter), AddressFamily::ipv4, std::move(text)};
}
AdapterAddress v6(std::string adapter, std::string text) {
  return {std::move(adapter), AddressFamily::ipv6, std::move(text)};
}
// The details default to an adapter that is up, not flagged virtual and without a description. The
// third field is always left empty here.
AdapterDetails adapter(std::string name, bool up = true, bool virtual_device = false,
                       std::optional<std::string> desc = std::nullopt) {
  return {std::move(name), std::move(desc), std::nullopt, up, virtual_device};
}

using Strings = std::vector<std::string>;

// Each row is (description, name, expected). A row with no description is decided by the name
// alone, and the row named "x" by its description alone, so either field can mark an adapter
// virtual.
TEST(VirtualAdapter, AnyOfTheWordsInDescriptionOrNameInAnyCase) {
  const std::vector<std::tuple<std::optional<std::string>, std::string, bool>> cases = {
      {"Intel(R) Ethernet Connection", "eth0", false},
      {"Hyper-V Virtual Ethernet Adapter", "vEthernet", true},
      {"VMWARE Network Adapter VMnet8", "x", true},
      {std::nullopt, "docker0", true},
      {std::nullopt, "TAP-Windows", true},
      {"Npcap Loopback Adapter", "Ethernet 2", true},
      {std::nullopt, "wlan0", false},
      {"virtio_net", "ens3", false},  // "virt" alone is a real card's driver
      {std::nullopt, "VirtualBox Host-Only Network", true},
  };
  // The failure message names both inputs, with "-" for a missing description, so a failing row
  // can be told apart.
  for (const auto& [desc, name, expected] : cases)
    EXPECT_EQ(is_virtual_adapter(desc, name), expected) << name << " / " << desc.value_or("-");
}

// Traced: the loopback entries go, and each repeated address is kept once. The link-local entries
// go, so the adapter holding only link-local addresses has none left and vanishes. The adapter
// known only to the details never had an address and never appears. That leaves eth0 with one
// address of each family.
TEST(LocalAddresses, OnlyUsableAddressesEachOnceIPv6InBrackets) {
  const auto answer = collect_local_addresses(
      {}, {v4("lo", "127.0.0.1"), v6("lo", "::1"), v4("eth0", "192.168.1.20"),
           v4("eth0", "192.168.1.20"), v4("eth0", "169.254.3.4"), v6("eth0", "fe80::1"),
           v6("eth0", "2001:db8::20"), v6("eth0", "2001:db8::20"), v4("link", "169.254.9.9"),
           v6("link", "fe80::9")},
      {adapter("lo", true, true), adapter("eth0", true, false, std::string("e1000e")),
       adapter("wg-only-known-to-the-query")});
  // ASSERT rather than EXPECT, so the indexing on the next line never runs on an empty list.
  ASSERT_EQ(answer.interfaces.size(), 1u) << "loopback and link-local alone are no address";
  const auto& eth0 = answer.interfaces[0];
  EXPECT_EQ(eth0.name, "eth0");
  // The description comes from the details, matched to the address entries by adapter name.
  EXPECT_EQ(eth0.desc, std::optional<std::string>("e1000e"));
  EXPECT_EQ(eth0.ipv4, Strings{"192.168.1.20"});
  EXPECT_EQ(eth0.ipv6, Strings{"[2001:db8::20]"});
  // The top-level lists hold the preferred adapter's first address per family. Here eth0 is the
  // only adapter left, so they equal its own lists.
  EXPECT_EQ(answer.ipv4, Strings{"192.168.1.20"});
  EXPECT_EQ(answer.ipv6, Strings{"[2001:db8::20]"});
}

TEST(LocalAddresses, ThePreferredAdapterIsUpRealAndNotNamedVirtual) {
  struct Case {
    const char* what;
    std::vector<AdapterAddress> addresses;
    std::vector<AdapterDetails> details;
    Strings ipv4, ipv6;
  };
  // Traced for the last-but-one row: the first adapter carries a virtual word in its name and eth0
  // is down, so no adapter qualifies. The first listed adapter then supplies both families, while
  // the down adapter's address is passed over.
  const std::vector<Case> cases = {
      {"a down adapter gives way to an up one of the same family",
       {v4("eth0", "10.0.0.2"), v4("wlan0", "10.0.1.2")},
       {adapter("eth0", false), adapter("wlan0")},
       {"10.0.1.2"}, {}},
      {"a virtual device and a virtual description give way",
       {v4("docker0", "172.17.0.1"), v4("br0", "10.9.0.1"), v4("vm", "10.8.0.1"), v4("eth1", "10.0.0.5")},
       {adapter("br0", true, true), adapter("vm", true, false, std::string("HYPER-V switch"))},
       {"10.0.0.5"}, {}},
      {"a name with 虚拟 gives way though nothing else marks it",
       {v4("虚拟网卡", "10.1.0.1"), v4("eth0", "10.0.0.9")}, {},
       {"10.0.0.9"}, {}},
      {"IPv6 only: the first up, real adapter with an IPv6 address",
       {v6("tun0", "2001:db8::1"), v6("eth0", "2001:db8::2"), v6("eth0", "2001:db8::3")},
       {adapter("tun0", true, true), adapter("eth0")},
       {}, {"[2001:db8::2]"}},
      {"nothing is a candidate: the first listed adapter",
       {v4("docker0", "172.17.0.1"), v6("docker0", "2001:db8::17"), v4("eth0", "10.0.0.2")},
       {adapter("eth0", false)},
       {"172.17.0.1"}, {"[2001:db8::17]"}},
      {"an adapter the details do not know counts as up",
       {v4("mystery", "10.2.0.1")}, {},
       {"10.2.0.1"}, {}},
  };
  // Every row passes empty probes, so only the adapter lists decide.
  for (const auto& c : cases) {
    const auto answer = collect_local_addresses({}, c.addresses, c.details);
    EXPECT_EQ(answer.ipv4, c.ipv4) << c.what;
    EXPECT_EQ(answer.ipv6, c.ipv6) << c.what;
  }
}

// The probe results stand in only when no adapter keeps any usable address at all, not family by
// family. The adapter with only an IPv4 address leaves the IPv6 list empty although a probe result
// is given.
TEST(LocalAddresses, TheProbesAnswerOnlyWhenNoAdapterHasAnAddress) {
  const RouteProbes probes{"203.0.113.5", "[2001:db8::5]"};
  const auto none = collect_local_addresses(probes, {v4("lo", "127.0.0.1")}, {});
  EXPECT_TRUE(none.interfaces.empty());
  EXPECT_EQ(none.ipv4, Strings{"203.0.113.5"});
  EXPECT_EQ(none.ipv6, Strings{"[2001:db8::5]"});

  const auto with_adapter = collect_local_addresses(probes, {v4("eth0", "10.0.0.2")}, {});
  EXPECT_EQ(with_adapter.ipv4, Strings{"10.0.0.2"});
  EXPECT_EQ(with_adapter.ipv6, Strings{}) << "the adapter has no IPv6 address; the probe is not used";

  const auto nothing = collect_local_addresses({}, {}, {});
  EXPECT_TRUE(nothing.ipv4.empty() && nothing.ipv6.empty() && nothing.interfaces.empty());
}

// The key order is fixed. A missing description is written as null and an empty list as [], never
// dropped.
TEST(LocalAddresses, AnswerKeysAndNulls) {
  LocalAddresses answer;
  answer.ipv4 = {"10.0.0.2"};
  answer.interfaces.push_back(InterfaceInfo{"eth0", std::nullopt, "uplink", false, true, {"10.0.0.2"}, {}});
  EXPECT_EQ(write_compact(to_json(answer)),
            R"({"ipv4":["10.0.0.2"],"ipv6":[],"interfaces":[{"name":"eth0","desc":null,)"
            R"("alias":"uplink","is_up":false,"is_virtual":true,"ipv4":["10.0.0.2"],"ipv6":[]}]})");
}

// The overrides point the route probes at loopback resolvers, and the probe then finds only a
// loopback source, which counts as no address. The second override names an IPv6 resolver under
// the IPv4 key, and the IPv4 probe still finds nothing.
TEST(LocalAddresses, RouteProbesTowardsALoopbackResolverFindNothing) {
  EndpointOverride endpoints(Json{{"probe_resolver_ipv4", "127.0.0.1"}, {"probe_resolver_ipv6", "::1"}});
  EXPECT_EQ(probe_ipv4_route(), std::nullopt) << "a loopback source is no address";
  EXPECT_EQ(probe_ipv6_route(), std::nullopt) << "::1 is no address";
  EndpointOverride wrong_family(Json{{"probe_resolver_ipv4", "::1"}});
  EXPECT_EQ(probe_ipv4_route(), std::nullopt);
}

// This machine's own adapters through the real command: whatever they
// are, the answer keeps the rules.
TEST(LocalAddresses, SmokeOnThisMachine) {
  // Loopback resolvers keep the probes from answering, so the result rests on this machine's
  // adapters alone.
  EndpointOverride endpoints(Json{{"probe_resolver_ipv4", "127.0.0.1"}, {"probe_resolver_ipv6", "::1"}});
  FakeApp app;
  const auto answer = invoke_command(app, "get_local_ip_addresses", Json::object());
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->json : "no answer");
  const auto json = parsed(answer->json);
  ASSERT_TRUE(json["interfaces"].is_array());
  // Each family's top-level list holds at most the preferred adapter's first address.
  EXPECT_LE(json["ipv4"].size(), 1u);
  EXPECT_LE(json["ipv6"].size(), 1u);
  for (const auto& adapter : json["interfaces"]) {
    // Each listed adapter keeps at least one usable address. None may be loopback or link-local,
    // and every IPv6 address must be bracketed.
    EXPECT_FALSE(adapter["ipv4"].empty() && adapter["ipv6"].empty()) << adapter.dump();
    for (const auto& a : adapter["ipv4"]) EXPECT_FALSE(a.get<std::string>().starts_with("127.")) << a;
    for (const auto& a : adapter["ipv6"]) {
      const auto text = a.get<std::string>();
      EXPECT_TRUE(text.starts_with("[") && text.ends_with("]")) << text;
      EXPECT_FALSE(text.starts_with("[fe80") || text == "[::1]") << text;
    }
  }
  // The direct call and the command should see the same adapters, so only their counts are
  // compared.
  const auto direct = get_local_ip_addresses();
  EXPECT_EQ(direct.interfaces.size(), json["interfaces"].size());
}

}  // namespace
