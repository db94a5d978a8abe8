// The desktop host's page interface for browser tests: program commands go to
// the harness's real dispatcher, host plug-in commands are answered here.
(function () {
  'use strict';
  var callbacks = new Map();
  var listeners = new Map();
  var nextCallback = 1;
  var nextEvent = 1;
  // What the folder chooser answers (null: the user cancels), and the program commands a test
  // holds back until it lets them go.
  var folderChoice = null;
  var held = new Map();

  function dispatch(cmd, args) {
    return fetch('/__harness/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ cmd: cmd, args: args }),
    })
      .then(function (r) {
        return r.json();
      })
      .then(function (answer) {
        if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
        // the host rejects with the error text itself
        throw answer.err;
      });
  }

  function plugin(cmd, args) {
    switch (cmd) {
      case 'plugin:event|listen': {
        var id = nextEvent++;
        listeners.set(id, { event: args.event, handler: args.handler });
        return id;
      }
      case 'plugin:event|unlisten':
        listeners.delete(args.eventId);
        return null;
      case 'plugin:dialog|open':
        var options = args.options || args;
        return options.directory ? folderChoice : null;
      case 'plugin:dialog|save':
      case 'plugin:dialog|message':
        return null;
      case 'plugin:dialog|confirm':
        return false;
      default:
        throw 'Command ' + cmd + ' not allowed by ACL';
    }
  }

  window.__HARLUN_HOST__ = {
    invoke: function (cmd, args) {
      args = args || {};
      if (cmd.indexOf('plugin:') === 0) {
        return new Promise(function (resolve) {
          resolve(plugin(cmd, args));
        });
      }
      var gate = held.get(cmd);
      if (gate) return gate.promise.then(function () { return dispatch(cmd, args); });
      return dispatch(cmd, args);
    },
    registerCallback: function (fn, once) {
      var id = nextCallback++;
      callbacks.set(id, { fn: fn, once: once });
      return id;
    },
  };

  // Lets a test raise a native event as the host would, answer the folder chooser and hold a
  // command back while it looks at the page.
  window.__HARLUN_HARNESS__ = {
    setFolderChoice: function (path) {
      folderChoice = path;
    },
    hold: function (cmd) {
      var gate = {};
      gate.promise = new Promise(function (resolve) {
        gate.release = resolve;
      });
      held.set(cmd, gate);
    },
    release: function (cmd) {
      var gate = held.get(cmd);
      held.delete(cmd);
      if (gate) gate.release();
    },
    listenerCount: function (event) {
      var n = 0;
      listeners.forEach(function (l) {
        if (l.event === event) n++;
      });
      return n;
    },
    emit: function (event, payload) {
      listeners.forEach(function (l, id) {
        if (l.event !== event) return;
        var cb = callbacks.get(l.handler);
        if (!cb) return;
        if (cb.once) callbacks.delete(l.handler);
        cb.fn({ event: event, id: id, payload: payload });
      });
    },
  };
})();
