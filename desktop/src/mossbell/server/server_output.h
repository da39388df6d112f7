#pragma once
// The server's standard output: every line goes to the frontend, and in the
// desktop and network launch modes the first line that announces the
// server's local address tells the frontend where the server answers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace mbl {

// The local address a line announces: the first "http://" address when it
// is on localhost, 127.0.0.1 or 0.0.0.0 (the last shown as localhost), else
// "http://localhost:<port>" from a line saying "listening on port" or
// "server is running" (any case) with a port word from 1025 to 65534.
std::optional<std::string> parse_server_output_line(std::string_view line);

// The port of such an address: the text after its last ":" without
// trailing "/"; 8000 when that is no port number.
std::uint16_t announced_port(std::string_view address);

// Forwards one server's standard-output lines, in order, from its reader.
class StdoutForwarder {
 public:
  StdoutForwarder(App& app, std::string launch_mode);
  void forward(const std::string& line);

 private:
  App& app_;
  const std::string launch_mode_;
  const bool desktop_;
  const bool network_;
  bool announced_ = false;
};

}  // namespace mbl
