// The script the host puts on its pages before any page script runs: window.__HARLUN_HOST__
// with invoke (a promise of the answer, rejected with the error text itself) and
// registerCallback (the callbacks that host events are handed to).
#pragma once

#include <string_view>

namespace pos::host {

inline constexpr std::string_view kInvokeHandler = "harlunInvoke";

inline constexpr std::string_view kPageLibrary = R"JS((() => {
  if (window.__HARLUN_HOST__) return;
  const channel = window.webkit.messageHandlers.harlunInvoke;
  const callbacks = new Map();
  let nextCallback = 1;
  const host = {
    invoke(cmd, args) {
      let message;
      try {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        return Promise.reject(String(e));
      }
      return channel.postMessage(message).then((text) => {
        const answer = JSON.parse(text);
        if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
        return answer.ok;
      }, (e) => { throw String(e && e.message ? e.message : e); });
    },
    registerCallback(fn, once) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once: !!once });
      return id;
    },
  };
  Object.defineProperty(host, '__deliver', {
    value(id, message) {
      const entry = callbacks.get(id);
      if (!entry) return false;
      if (entry.once) callbacks.delete(id);
      try { entry.fn(message); } catch (e) { console.error(e); }
      return true;
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, '__HARLUN_HOST__', { value: host, enumerable: false });
})();)JS";

}  // namespace pos::host
