#include "facilities/updater/updater_facility.h"

#include "app_context/app_context.h"
#include "facilities/updater/updater_settings.h"

namespace bw {
namespace {

class UpdaterFacility final : public Facility {
public:
    std::string_view name() const override { return "updater"; }

    Result<void> initialise(const AppContext& context) override {
        const auto settings = context.config.facility_settings.find("updater");
        if (settings == context.config.facility_settings.end()) return fail("updater: no settings");
        auto parsed = parse_updater_settings(settings->second);
        if (!parsed) return std::move(parsed).error();
        settings_ = std::move(*parsed);
        return success();
    }

    // The update check and install arrive with the update banner.
    bool handle(std::string_view, ipc::CommandCall&) override { return false; }

private:
    UpdaterSettings settings_;
};

}  // namespace

std::unique_ptr<Facility> make_updater_facility() { return std::make_unique<UpdaterFacility>(); }

}  // namespace bw
