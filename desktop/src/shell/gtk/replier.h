#pragma once
// The answer to one message of the page. It may be given from any thread and
// is carried to the GTK thread; it is given exactly once, and a message that
// nobody answered is rejected when the last holder lets go.
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "types/json.h"

namespace mbl::shell {

class Replier {
 public:
  Replier(WebKitScriptMessageReply* reply, JSCContext* context);
  ~Replier();
  Replier(const Replier&) = delete;
  Replier& operator=(const Replier&) = delete;

  // `json` as the bridge hands it over: the result, or the error value.
  void respond(bool ok, std::string_view json);
  // An error text of the transport itself.
  void fail(std::string_view text);

 private:
  void send(std::string text);

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

using ReplierPtr = std::shared_ptr<Replier>;

}  // namespace mbl::shell
