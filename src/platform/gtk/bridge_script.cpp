#include "platform/gtk/bridge_script.h"

namespace bw::gtk {
namespace {

// JSON calls go over the script-message channel, which answers fastest. Calls that carry bytes
// go as a POST to the page's own scheme, and byte answers are fetched from it, because the
// message channel cannot carry bytes and JSON byte lists are slow.
constexpr std::string_view script = R"JS((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__BRINDLEWHARF_BRIDGE__')) return;
  const KEY = @KEY@;
  const ORIGIN = @ORIGIN@;
  const handler = window.webkit.messageHandlers.@HANDLER@;
  const post = handler.postMessage.bind(handler);
  const callbacks = new Map();
  let nextCallback = 1;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const asUint8 = (value) =>
    value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);

  function serialise(args, blobs) {
    return JSON.stringify(args, function (key, value) {
      const original = this[key];
      if (isBytes(original)) {
        blobs.push(asUint8(original));
        return { __bwBytes: blobs.length - 1 };
      }
      if (original instanceof Map) return Object.fromEntries(original);
      return value;
    });
  }

  async function fetchBytes(id) {
    const response = await fetch(ORIGIN + '/__bw/bytes/' + id, { headers: { 'X-Bw-Key': KEY } });
    return response.arrayBuffer();
  }

  function answer(text) {
    const envelope = JSON.parse(text);
    if ('err' in envelope) throw envelope.err;
    if ('bytes' in envelope) return fetchBytes(envelope.bytes);
    return envelope.ok;
  }

  // One contiguous buffer: the engine crashes reading a Blob body on a custom scheme.
  async function postWithBytes(head, blobs) {
    const headBytes = new TextEncoder().encode(head);
    const total = blobs.reduce((sum, blob) => sum + blob.byteLength, 4 + headBytes.length);
    const body = new Uint8Array(total);
    new DataView(body.buffer).setUint32(0, headBytes.length, true);
    body.set(headBytes, 4);
    let offset = 4 + headBytes.length;
    for (const blob of blobs) {
      body.set(blob, offset);
      offset += blob.byteLength;
    }
    const response = await fetch(ORIGIN + '/__bw/ipc', { method: 'POST', headers: { 'X-Bw-Key': KEY }, body });
    if (response.headers.get('Content-Type') === 'application/octet-stream') return response.arrayBuffer();
    return answer(await response.text());
  }

  function invoke(cmd, args = {}, options = {}) {
    try {
      const headers = (options && options.headers) || {};
      const blobs = [];
      let raw = false;
      let argsText;
      if (isBytes(args) || Array.isArray(args)) {
        raw = true;
        blobs.push(Array.isArray(args) ? Uint8Array.from(args) : asUint8(args));
        argsText = 'null';
      } else {
        argsText = serialise(args, blobs) ?? '{}';
      }
      const head = '{"key":' + JSON.stringify(KEY) + ',"cmd":' + JSON.stringify(String(cmd)) +
        ',"headers":' + JSON.stringify(headers) + ',"raw":' + raw +
        ',"blobs":' + JSON.stringify(blobs.map((b) => b.byteLength)) + ',"args":' + argsText + '}';
      if (blobs.length > 0) return postWithBytes(head, blobs);
      return post(head).then(answer);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, (message) => {
      if (once) callbacks.delete(id);
      callback(message);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function deliver(id, message) {
    const callback = callbacks.get(id);
    if (callback) callback(message);
  }

  Object.defineProperty(window, '__BRINDLEWHARF_BRIDGE__', {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, __deliver: deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

void replace_marker(std::string& text, std::string_view marker, std::string_view value) {
    text.replace(text.find(marker), marker.size(), value);
}

std::string single_quoted(std::string_view value) {
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '\'';
    quoted += value;
    quoted += '\'';
    return quoted;
}

}  // namespace

std::string bridge_script(std::string_view call_key_hex, std::string_view page_origin) {
    // Hex digits and our own origin: nothing in them needs escaping.
    std::string text(script);
    replace_marker(text, "@KEY@", single_quoted(call_key_hex));
    replace_marker(text, "@ORIGIN@", single_quoted(page_origin));
    replace_marker(text, "@HANDLER@", ipc_handler_name);
    return text;
}

}  // namespace bw::gtk
