// The engine's imports (page_link.hpp), run in the Worker.
mergeInto(LibraryManager.library, {
  dm_js_tell_page: function (json, length) {
    postMessage(UTF8ToString(json, length));
  },
  dm_js_wait_for_page__deps: ['malloc', 'free'],
  dm_js_wait_for_page: function (timeoutMs) {
    return Module['pageRing'].take(timeoutMs, function (type, control, value, bytes) {
      var at = _malloc(bytes.length + 1);
      HEAPU8.set(bytes, at);
      Module['_dm_web_page_event'](type, control, value, at, bytes.length);
      _free(at);
    }) ? 1 : 0;
  },
});
