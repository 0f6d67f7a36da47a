/*
 * Answers the "os" facility's queries from a fixed table of functions, each returning a Json value
 * at once on the caller's thread: machine and release come from uname, the locale from the
 * environment through os::user_locale, and the other answers are constants. handle looks the
 * operation up and resolves the reply with the function's result, or returns false for a name not
 * in the table.
 */
#include "facilities/os/os_facility.h"

#include <sys/utsname.h>
#include <map>

#include "facilities/os/posix_locale.h"

namespace bw {
namespace {

struct utsname system_name() {
    struct utsname name {};
    ::uname(&name);  // cannot fail with a valid buffer
    return name;
}

Json locale() {
    auto tag = os::user_locale();
    // No locale variable set, or one naming only "C" or "POSIX", gives null rather than an empty
    // string.
    return tag ? Json(*tag) : Json(nullptr);
}

using Query = Json (*)();

// Each answer is cheap and never blocks, so it is given on the caller's thread.
const std::map<std::string_view, Query> queries = {
    {"arch", [] { return Json(system_name().machine); }},
    {"exe_extension", [] { return Json(""); }},
    {"family", [] { return Json("unix"); }},
    {"locale", locale},
    {"os_type", [] { return Json("linux"); }},
    {"platform", [] { return Json("linux"); }},
    {"version", [] { return Json(system_name().release); }},
};

class OsFacility final : public Facility {
public:
    std::string_view name() const override { return "os"; }

    Result<void> initialise(const AppContext&) override { return success(); }

    bool handle(std::string_view operation, ipc::CommandCall& call) override {
        const auto found = queries.find(operation);
        if (found == queries.end()) return false;
        call.reply.resolve(found->second());
        return true;
    }
};

}  // namespace

std::unique_ptr<Facility> make_os_facility() { return std::make_unique<OsFacility>(); }

}  // namespace bw
