#pragma once
// The main window's remembered geometry and its event handlers.
#include "lib/app.h"

namespace mbl {

// Puts the window "main" back where the settings say (clamped to the
// monitors of now), or centres it when nothing is remembered.
void restore_main_window_geometry(App& app);

// On every close request of the window "main": saves its position and its
// inner (client) size into the settings while they are to be remembered.
// The inner size is what the restore sets again, so a window keeps its size
// from run to run instead of growing by its frame at every start.
void watch_main_window_close(App& app);

// When the window "main" is destroyed: asks the desktop window to close too.
void watch_main_window_destroyed(App& app);

}  // namespace mbl
