/*
 * Decides for each call whether it runs and where. After the key check, names without a dot go
 * through the grants to the native handler. Names with a dot go through the grants to the facility
 * named before the dot, which receives the admitting grants. Facilities are owned here and kept in
 * registration order, which the lookup and page_replaced follow.
 */
#include "shell/command_router.h"

#include <fmt/format.h>

#include "app_context/grants.h"

namespace bw {
namespace {

bool keys_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;  // no early exit: the time taken says nothing about the key
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

std::string not_allowed(std::string_view full_name) {
    return fmt::format("Command {} not allowed by ACL", full_name);
}

std::string not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace

CommandRouter::CommandRouter(const AppContext& context, CallKey call_key,
                             std::vector<std::unique_ptr<Facility>> facilities, NativeCommandHandler native_handler,
                             NativePageReplaced native_page_replaced)
    : context_(context),
      call_key_(call_key),
      facilities_(std::move(facilities)),
      native_handler_(std::move(native_handler)),
      native_page_replaced_(std::move(native_page_replaced)) {}

Facility* CommandRouter::find_facility(std::string_view name) const {
    for (const auto& facility : facilities_) {
        if (facility->name() == name) return facility.get();
    }
    return nullptr;
}

// Pops from the back, so the facilities end last one first, the reverse of registration.
void CommandRouter::release_facilities() {
    while (!facilities_.empty()) facilities_.pop_back();
}

void CommandRouter::page_replaced(std::string_view webview_label, std::uint64_t document) const {
    // Facilities are told before the native hook, and only the native hook gets the document
    // number.
    for (const auto& facility : facilities_) facility->page_replaced(webview_label);
    if (native_page_replaced_) native_page_replaced_(webview_label, document);
}

bool CommandRouter::accepts_key(std::span<const std::uint8_t> presented_key) const {
    return keys_equal(presented_key, call_key_);
}

void CommandRouter::route(ipc::CommandCall call, std::span<const std::uint8_t> presented_key) const {
    if (!accepts_key(presented_key)) {
        call.reply.reject(std::string(invalid_call_key_text));
        return;
    }

    const auto dot = call.name.find('.');
    if (dot == std::string::npos) {
        // The grants hold no native command, so from another origin the lookup always refuses.
        const bool grants_apply = !call.caller.from_page_origin || context_.grants.application_grants;
        // From the page's own origin the grants are skipped unless application_grants is set; any
        // other origin is always checked.
        if (grants_apply && !context_.grants.resolve(call.name, call.caller)) {
            call.reply.reject(not_allowed(call.name));
            return;
        }
        // A handler that returns false has not answered, so the router answers not found; true
        // means the handler owns the reply.
        if (!native_handler_(call, context_)) call.reply.reject(not_found(call.name));
        return;
    }

    auto admitted = context_.grants.resolve(call.name, call.caller);
    // The grants are checked before the facility is looked up, so a refused name is reported as
    // not allowed even when no such facility exists.
    if (!admitted) {
        call.reply.reject(not_allowed(call.name));
        return;
    }
    // Only the first dot splits: "fs.read.all" goes to facility "fs" as operation "read.all".
    const std::string facility_name = call.name.substr(0, dot);
    const std::string operation = call.name.substr(dot + 1);
    Facility* facility = find_facility(facility_name);
    if (facility == nullptr) {
        call.reply.reject(fmt::format("plugin {} not found", facility_name));
        return;
    }
    call.grants = std::move(*admitted);
    // The reply is copied out before handle, which may move the call away, so the not-found answer
    // still has a reply to settle.
    const ipc::Reply reply = call.reply;
    if (!facility->handle(operation, call)) reply.reject(not_found(operation));
}

}  // namespace bw
