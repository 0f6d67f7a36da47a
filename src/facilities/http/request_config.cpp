/*
 * Decodes a create-request call's clientConfig into a RequestConfig. FieldReader wraps one JSON
 * object and a shared problem slot: a missing field or a wrong type notes its text and returns a
 * default, and only the first note survives. take_request_config moves the object out of the call
 * and reads every field in a fixed order. It then fails once with that first problem, wrapped with
 * the key and the command name. Nested readers for proxies and the danger settings share the same
 * slot.
 */
#include "facilities/http/request_config.h"

#include <fmt/format.h>

#include "ipc/args.h"

namespace bw::http {
namespace {

// Produces text such as "invalid type: <described value>, expected a string".
std::string wrong_type(const Json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", ipc::describe_json_value(found), expected);
}

// Reads the fields of one JSON object; the first problem met is kept and later reads give defaults,
// so a whole record can be read before looking at the outcome once.
class FieldReader {
public:
    // Holds references only, so the object and the problem slot must outlive the reader.
    FieldReader(Json& object, std::optional<std::string>& problem) : object_(object), problem_(problem) {}

    // A field that must be there; null counts as a value of the wrong type.
    Json* required(std::string_view key) {
        // A field present as null is returned, so the typed read that follows reports it as the
        // wrong type.
        if (auto it = object_.find(key); it != object_.end()) return &*it;
        note(fmt::format("missing field `{}`", key));
        return nullptr;
    }

    // A field that may be missing or null.
    Json* optional(std::string_view key) {
        auto it = object_.find(key);
        // Absent and null are alike here: both give nullptr and note no problem.
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }

    std::string text(Json* value) {
        // A nullptr from required was already noted, so this just yields the empty default.
        if (value == nullptr) return {};
        if (!value->is_string()) {
            note(wrong_type(*value, "a string"));
            return {};
        }
        // Moves the text out and leaves the JSON field emptied, so each field is read once.
        return std::move(value->get_ref<std::string&>());
    }

    std::optional<std::uint64_t> u64(Json* value) {
        if (value == nullptr) return std::nullopt;
        // Negative integers are refused before the unsigned read, and non-integers fall through to
        // the wrong-type note.
        if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
        note(wrong_type(*value, "u64"));
        return std::nullopt;
    }

    bool flag(Json* value) {
        if (value == nullptr) return false;
        if (!value->is_boolean()) {
            note(wrong_type(*value, "a boolean"));
            return false;
        }
        return value->get<bool>();
    }

    // A nested object read with the same problem slot; nullptr when it is not an object.
    std::optional<FieldReader> object(Json* value) {
        if (value == nullptr) return std::nullopt;
        if (!value->is_object()) {
            note(wrong_type(*value, "a map"));
            return std::nullopt;
        }
        // The nested reader writes to the outer slot, so its problem counts only if none came
        // earlier.
        return FieldReader(*value, problem_);
    }

    // Later problems are dropped, so the failure names the earliest field in reading order.
    void note(std::string reason) {
        if (!problem_) problem_ = std::move(reason);
    }

private:
    Json& object_;
    std::optional<std::string>& problem_;
};

std::vector<Header> read_headers(FieldReader& reader, Json* value) {
    std::vector<Header> headers;
    if (value == nullptr) return headers;
    if (!value->is_array()) {
        reader.note(wrong_type(*value, "a sequence"));
        return headers;
    }
    for (Json& pair : *value) {
        if (!pair.is_array()) {
            reader.note(wrong_type(pair, "a tuple of size 2"));
            break;
        }
        if (pair.size() != 2) {
            reader.note(fmt::format("invalid length {}, expected a tuple of size 2", pair.size()));
            break;
        }
        // A name or value that is not a string is noted, and the pair is still added with empty
        // text; the noted problem fails the config anyway.
        std::string name = reader.text(&pair[0]);
        std::string header_value = reader.text(&pair[1]);
        headers.emplace_back(std::move(name), std::move(header_value));
    }
    return headers;
}

// Raw binary as the transport carries it, or a list of byte values.
std::optional<Bytes> read_body(FieldReader& reader, Json* value) {
    if (value == nullptr) return std::nullopt;
    // Binary JSON is moved into Bytes whole instead of being copied element by element.
    if (value->is_binary()) return Bytes(std::move(static_cast<Bytes&>(value->get_binary())));
    if (!value->is_array()) {
        reader.note(wrong_type(*value, "a sequence"));
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(value->size());
    for (const Json& element : *value) {
        // Each element must be an integer from 0 to 255. For example, [72, 105] gives two bytes,
        // while a 256 or a -1 drops the whole body.
        if (!element.is_number_integer() || element.get<std::int64_t>() < 0 || element.get<std::int64_t>() > 255) {
            reader.note(wrong_type(element, "u8"));
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

// A proxy is its URL alone, or a map with `url`, optional `basicAuth` and `noProxy`.
std::optional<ProxyServer> read_proxy_server(FieldReader& reader, Json* value) {
    if (value == nullptr) return std::nullopt;
    // A plain string is just the URL, with no credentials and no bypass list.
    if (value->is_string()) return ProxyServer{reader.text(value), {}, {}, {}};
    auto fields = reader.object(value);
    if (!fields) return std::nullopt;
    ProxyServer server;
    server.url = fields->text(fields->required("url"));
    // When basicAuth is present, it must carry both username and password.
    if (auto auth = fields->object(fields->optional("basicAuth"))) {
        server.username = auth->text(auth->required("username"));
        server.password = auth->text(auth->required("password"));
    }
    // An absent or null noProxy stays nullopt rather than becoming empty text.
    if (Json* no_proxy = fields->optional("noProxy")) server.no_proxy = fields->text(no_proxy);
    return server;
}

// A missing or non-object value gives no settings, and all, http and https are read independently.
std::optional<ProxySettings> read_proxy(FieldReader& reader, Json* value) {
    auto fields = reader.object(value);
    if (!fields) return std::nullopt;
    ProxySettings proxy;
    proxy.all = read_proxy_server(*fields, fields->optional("all"));
    proxy.http = read_proxy_server(*fields, fields->optional("http"));
    proxy.https = read_proxy_server(*fields, fields->optional("https"));
    return proxy;
}

DangerSettings read_danger(FieldReader& reader, Json* value) {
    DangerSettings danger;
    if (auto fields = reader.object(value)) {
        danger.accept_invalid_certs = fields->flag(fields->optional("acceptInvalidCerts"));
        danger.accept_invalid_hostnames = fields->flag(fields->optional("acceptInvalidHostnames"));
    }
    return danger;
}

}  // namespace

Result<RequestConfig> take_request_config(ipc::CommandCall& call) {
    constexpr std::string_view key = "clientConfig";
    // Moved out of the call rather than copied: the body in it may be tens of megabytes.
    Json* args = std::get_if<Json>(&call.payload);
    // Borrows its refusal text from ipc::arg_value, so a missing clientConfig reads like any other
    // missing argument.
    if (args == nullptr || !args->is_object() || !args->contains(key)) return ipc::arg_value(call, key).error();
    // The call's own entry is left moved-from, so it must not be read again.
    Json given = std::move((*args)[key]);

    std::optional<std::string> problem;
    RequestConfig config;
    if (!given.is_object()) {
        // A clientConfig that is not an object fails at once, and none of its fields are read.
        problem = wrong_type(given, "a map");
    } else {
        FieldReader reader(given, problem);
        config.method = reader.text(reader.required("method"));
        config.url = reader.text(reader.required("url"));
        config.headers = read_headers(reader, reader.required("headers"));
        // data must be present but may be null: null means no body, while an empty array gives an
        // empty body.
        Json* data = reader.required("data");
        config.data = read_body(reader, data != nullptr && !data->is_null() ? data : nullptr);
        config.max_redirections = reader.u64(reader.optional("maxRedirections"));
        config.connect_timeout_ms = reader.u64(reader.optional("connectTimeout"));
        config.proxy = read_proxy(reader, reader.optional("proxy"));
        config.danger = read_danger(reader, reader.optional("danger"));
    }
    // For example, a missing method yields "invalid args `clientConfig` for command `<name>`:
    // missing field `method`".
    if (problem) return fail(fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, *problem));
    return config;
}

}  // namespace bw::http
