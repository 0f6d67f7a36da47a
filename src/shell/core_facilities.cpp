/*
 * Builds the shell's own facility list. It holds eight name-only facilities that serve no
 * operation, plus a resources facility whose one operation closes a handle in the resource table.
 */
#include "shell/core_facilities.h"

#include <array>
#include <string>

#include "ipc/args.h"
#include "shell/resource_table.h"

namespace bw {
namespace {

class CoreFacility final : public Facility {
public:
    explicit CoreFacility(std::string name) : name_(std::move(name)) {}

    std::string_view name() const override { return name_; }
    Result<void> initialise(const AppContext&) override { return success(); }
    // Every operation is unknown, so the router answers such calls as not found.
    bool handle(std::string_view, ipc::CommandCall&) override { return false; }

private:
    std::string name_;
};

class ResourcesFacility final : public Facility {
public:
    std::string_view name() const override { return "resources"; }
    Result<void> initialise(const AppContext&) override { return success(); }

    bool handle(std::string_view operation, ipc::CommandCall& call) override {
        // Once the operation is close, the facility always answers and returns true, even for a
        // bad rid, so the router adds no not-found reply.
        if (operation != "close") return false;
        auto rid = ipc::arg_u64(call, "rid");
        if (!rid) {
            call.reply.reject(std::move(rid).error().message);
            return true;
        }
        if (resource_table().close(*rid)) {
            call.reply.resolve(nullptr);
        } else {
            // A false from close becomes a rejection naming the id, such as "resource id 7 is
            // invalid".
            call.reply.reject("resource id " + std::to_string(*rid) + " is invalid");
        }
        return true;
    }
};

}  // namespace

std::vector<std::unique_ptr<Facility>> make_core_facilities() {
    std::vector<std::unique_ptr<Facility>> facilities;
    // This order is the registration order that the router searches and page_replaced follows.
    for (const char* name : {"path", "event", "window", "webview", "app"}) {
        facilities.push_back(std::make_unique<CoreFacility>(name));
    }
    facilities.push_back(std::make_unique<ResourcesFacility>());
    for (const char* name : {"image", "menu", "channel"}) {
        facilities.push_back(std::make_unique<CoreFacility>(name));
    }
    return facilities;
}

}  // namespace bw
