/*
 * Holds the page bridge's JavaScript as one raw string, returned by bridge_script.
 */
#include "shell/gtk/bridge_script.h"

namespace mbl::shell {

const char* bridge_script() {
  // The script does nothing if __MOSSBELL__ already exists or the mossbell handler is absent.
  // invoke posts one JSON string per call. An ArrayBuffer or Uint8Array goes base64-encoded under
  // bytes, built in slices of 0x8000 bytes so fromCharCode's argument list stays bounded. Anything
  // else goes under args, with undefined sent as {}. The reply must parse as {ok, value|error}.
  // listen returns an unsubscribe function. emit parses the payload once and calls a snapshot of
  // the listeners, logging each throw so the rest still run.
  return R"JS((function () {
  'use strict';
  if (window.__MOSSBELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.mossbell;
  if (!port) return;
  var listeners = new Map();

  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function asText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function invoke(cmd, args) {
    var message;
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (args instanceof Uint8Array) message = { cmd: cmd, bytes: toBase64(args) };
    else message = { cmd: cmd, args: args === undefined ? {} : args };
    var text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return port.postMessage(text).then(function (reply) {
      var answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    }, function (e) {
      throw asText(e);
    });
  }

  function listen(event, cb) {
    var set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    var entry = { cb: cb };
    set.add(entry);
    return function () {
      set.delete(entry);
    };
  }

  function emit(event, payloadText) {
    var set = listeners.get(event);
    if (!set) return;
    var payload = JSON.parse(payloadText);
    Array.from(set).forEach(function (entry) {
      try {
        entry.cb({ event: event, payload: payload });
      } catch (e) {
        console.error(e);
      }
    });
  }

  Object.defineProperty(window, '__MOSSBELL__', {
    value: Object.freeze({ invoke: invoke, listen: listen, __emit: emit }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();)JS";
}

}  // namespace mbl::shell
