#pragma once
// The script injected at document start into the main view's top frame: it
// defines window.__MOSSBELL__ (invoke, listen, __emit) over the reply-capable
// message handler "mossbell".
namespace mbl::shell {

const char* bridge_script();

}  // namespace mbl::shell
