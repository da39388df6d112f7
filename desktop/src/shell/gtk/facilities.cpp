#include "shell/gtk/facilities.h"

#include <map>
#include <string_view>

#include "lib/bridge.h"

namespace mbl::shell {

namespace {

const std::map<std::string_view, Facility>& table() {
  static const auto* entries = [] {
    auto* m = new std::map<std::string_view, Facility>();
    for (auto group : {window_facilities(), process_facilities(), clipboard_facilities(),
                       dialog_facilities(), opener_facilities(), http_facilities(), updater_facilities()})
      for (const auto& e : group) (*m)[e.name] = e.run;
    return m;
  }();
  return *entries;
}

}  // namespace

void run_facility(GtkApp& app, const std::string& name, const Json& args, const ReplierPtr& reply) {
  auto it = table().find(name);
  auto window = app.handle_of(app.main_view());
  if (it == table().end() || !window) {
    reply->fail(command_not_found_text(name));
    return;
  }
  FacilityCall call{app, FacilityArgs(name, args), reply, std::move(window)};
  it->second(call);
}

}  // namespace mbl::shell
