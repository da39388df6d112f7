#pragma once
// The shell's own facilities, reached by names beginning with "plugin:".
// They act on the window whose page called them, which is always the main
// window: no other view has the bridge.
#include <memory>
#include <span>
#include <string>

#include "shell/facility_args.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/replier.h"

namespace mbl::shell {

struct FacilityCall {
  GtkApp& app;
  FacilityArgs args;
  ReplierPtr reply;
  std::shared_ptr<GtkWindowHandle> window;
};

using Facility = void (*)(FacilityCall&);

// Answers every call, with "Command {name} not found" for an unknown name.
void run_facility(GtkApp& app, const std::string& name, const Json& args, const ReplierPtr& reply);

// One table per facility group, in facility_*.cpp.
struct FacilityEntry {
  const char* name;
  Facility run;
};
std::span<const FacilityEntry> window_facilities();
std::span<const FacilityEntry> process_facilities();
std::span<const FacilityEntry> clipboard_facilities();
std::span<const FacilityEntry> dialog_facilities();
std::span<const FacilityEntry> opener_facilities();
std::span<const FacilityEntry> http_facilities();
std::span<const FacilityEntry> updater_facilities();

}  // namespace mbl::shell
