#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "shell/application.h"

namespace bw {

// Routes each call from the page: facility commands through the grants to their facility, every
// other name to the native command handler (from the page's own origin only).
class CommandRouter {
public:
    CommandRouter(const AppContext& context, CallKey call_key, std::vector<std::unique_ptr<Facility>> facilities,
                  NativeCommandHandler native_handler, NativePageReplaced native_page_replaced = {});

    // Answers the call exactly once, now or later. A call whose key does not match is not run.
    void route(ipc::CommandCall call, std::span<const std::uint8_t> presented_key) const;

    // Whether a presented key is the run's call key.
    bool accepts_key(std::span<const std::uint8_t> presented_key) const;

    // Tells every facility and the native commands that the web view's old page is gone: it shows
    // `document` now.
    void page_replaced(std::string_view webview_label, std::uint64_t document) const;

    const std::vector<std::unique_ptr<Facility>>& facilities() const { return facilities_; }
    // Ends the facilities, last one first; calls they still hold are answered as they stop.
    void release_facilities();

private:
    Facility* find_facility(std::string_view name) const;

    const AppContext& context_;
    CallKey call_key_;
    std::vector<std::unique_ptr<Facility>> facilities_;
    NativeCommandHandler native_handler_;
    NativePageReplaced native_page_replaced_;
};

inline constexpr std::string_view invalid_call_key_text = "the call was refused: invalid call key";

}  // namespace bw
