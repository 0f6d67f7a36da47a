#include "platform/gtk/bridge_script.h"

namespace bw::gtk {
namespace {

// JSON calls go over the script-message channel, which answers fastest. Calls that carry bytes
// go as a POST to the page's own scheme, and byte answers are fetched from it, because the
// message channel cannot carry bytes and JSON byte lists are slow. Every fetch of the bridge is a
// POST to one of two fixed addresses: the engine's memory cache keeps GET answers only, and the
// engine keeps some memory for each address a document fetches, for as long as the document.
constexpr std::string_view script = R"JS((() => {
  'use strict';
  const ORIGIN = @ORIGIN@;
  // The page's own top-level document only; the host injects nowhere else either.
  if (window.top !== window || window.location.origin !== ORIGIN) return;
  if (Object.prototype.hasOwnProperty.call(window, '__BRINDLEWHARF_BRIDGE__')) return;
  const KEY = @KEY@;
  // Everything that sees the key, or bytes that hold it, is taken now, before any page script
  // runs, so that a page script that replaces a global or a prototype member sees nothing of it.
  const handler = window.webkit.messageHandlers.@HANDLER@;
  const post = handler.postMessage.bind(handler);
  const hostFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parseJson = JSON.parse;
  const encodeText = TextEncoder.prototype.encode.bind(new TextEncoder());
  const ByteArray = Uint8Array;
  const uncurry = Function.prototype.call.bind(Function.prototype.bind, Function.prototype.call);
  const copyBytes = uncurry(Uint8Array.prototype.set);
  const lengthOf = uncurry(Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'length').get);
  const callbacks = new Map();
  let nextCallback = 1;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const asUint8 = (value) =>
    value instanceof ArrayBuffer ? new ByteArray(value) : new ByteArray(value.buffer, value.byteOffset, value.byteLength);
  // Options without a prototype: the fetch reads no member that a page script could have added.
  const keyedOptions = (options, headers) => ({
    __proto__: null,
    ...options,
    headers: { __proto__: null, ...headers, 'X-Bw-Key': KEY },
  });

  function serialise(args, blobs) {
    return stringify(args, function (key, value) {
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
    const options = keyedOptions({ method: 'POST' }, { 'X-Bw-Answer': '' + id });
    const response = await hostFetch(ORIGIN + '/__bw/bytes', options);
    return response.arrayBuffer();
  }

  function answer(text) {
    const envelope = parseJson(text);
    if ('err' in envelope) throw envelope.err;
    if ('bytes' in envelope) return fetchBytes(envelope.bytes);
    return envelope.ok;
  }

  // One contiguous buffer: the engine crashes reading a Blob body on a custom scheme.
  async function postWithBytes(head, blobs) {
    const headBytes = encodeText(head);
    const headLength = lengthOf(headBytes);
    const total = blobs.reduce((sum, blob) => sum + blob.byteLength, 4 + headLength);
    const body = new ByteArray(total);
    for (let i = 0; i < 4; i++) body[i] = (headLength >>> (8 * i)) & 0xff;
    copyBytes(body, headBytes, 4);
    let offset = 4 + headLength;
    for (const blob of blobs) {
      copyBytes(body, blob, offset);
      offset += blob.byteLength;
    }
    const response = await hostFetch(ORIGIN + '/__bw/ipc', keyedOptions({ method: 'POST', body }));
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
        blobs.push(Array.isArray(args) ? ByteArray.from(args) : asUint8(args));
        argsText = 'null';
      } else {
        argsText = serialise(args, blobs) ?? '{}';
      }
      const head = '{"key":"' + KEY + '","cmd":' + stringify(String(cmd)) +
        ',"headers":' + stringify(headers) + ',"raw":' + raw +
        ',"blobs":' + stringify(blobs.map((b) => b.byteLength)) + ',"args":' + argsText + '}';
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
