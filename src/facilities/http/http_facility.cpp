#include "facilities/http/http_facility.h"

#include <map>
#include <mutex>

#include "app_context/app_context.h"
#include "facilities/http/request_checks.h"
#include "facilities/http/request_config.h"
#include "facilities/http/transfer_engine.h"
#include "ipc/args.h"
#include "lib/task_runtime.h"
#include "shell/url_scope.h"
#include "url/url.h"

namespace bw {
namespace {

using http::TransferEngine;

// How many documents each web view has shown. A request belongs to the document its view shows
// when the call arrives, so that one still being prepared when the page is replaced is let go too.
class DocumentCounts {
public:
    std::uint64_t current(std::string_view webview) {
        std::lock_guard lock(mutex_);
        const auto found = counts_.find(webview);
        return found == counts_.end() ? 0 : found->second;
    }

    std::uint64_t next(std::string_view webview) {
        std::lock_guard lock(mutex_);
        return ++counts_[std::string(webview)];
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::uint64_t, std::less<>> counts_;
};

class HttpFacility final : public Facility {
public:
    std::string_view name() const override { return "http"; }

    Result<void> initialise(const AppContext& context) override {
        grants_ = &context.grants;
        return success();
    }

    bool handle(std::string_view operation, ipc::CommandCall& call) override {
        if (operation == "fetch") {
            // Decoding a large body and preparing the transfer is work for a worker, not the caller.
            http::PageRef page{call.caller.webview_label, documents_.current(call.caller.webview_label)};
            spawn_task(TaskLane::quick,
                       [engine = engine_, grants = grants_, page = std::move(page), call = std::move(call)]() mutable {
                           create(*engine, grants, std::move(page), call);
                       });
        } else if (operation == "fetch_send") {
            with_id(call, &TransferEngine::send);
        } else if (operation == "fetch_read_body") {
            with_id(call, &TransferEngine::read_body);
        } else if (operation == "fetch_cancel") {
            with_id(call, &TransferEngine::cancel);
        } else if (operation == "fetch_cancel_body") {
            with_id(call, &TransferEngine::cancel_body);
        } else {
            return false;
        }
        return true;
    }

    void page_replaced(std::string_view webview_label) override {
        engine_->release_page({std::string(webview_label), documents_.next(webview_label)});
    }

private:
    static void create(TransferEngine& engine, const Grants* grants, http::PageRef page, ipc::CommandCall& call) {
        auto config = http::take_request_config(call);
        if (!config) return call.reply.reject(config.error().message);
        if (auto checked = http::check_request(*config); !checked) return call.reply.reject(checked.error().message);
        // The URL scope of the grant entries that let the call in judges the address and every
        // redirect.
        UrlScope scope(grants != nullptr ? grants->scopes_for("http", call.grants) : ScopeValues{});
        auto url = Url::parse(config->url);
        if (!url || !scope.admits(*url)) return call.reply.reject(http::outside_scope_text(config->url));
        // The request goes to the address as the scope read it: libcurl reads some spellings
        // otherwise ("http://a\\@b/" goes to b for it, to a for the scope).
        auto transfer = http::Transfer::create(std::move(config).value(), std::move(*url), std::move(scope));
        if (!transfer) return call.reply.reject(transfer.error().message);
        (*transfer)->page = std::move(page);
        engine.add_request(std::move(transfer).value(), call.reply);
    }

    void with_id(ipc::CommandCall& call, void (TransferEngine::*operation)(std::uint64_t, ipc::Reply)) {
        auto id = ipc::arg_u64(call, "rid");
        if (!id) return call.reply.reject(id.error().message);
        ((*engine_).*operation)(*id, call.reply);
    }

    // Shared with the create tasks still running, so that a late one never finds it gone.
    std::shared_ptr<TransferEngine> engine_ = std::make_shared<TransferEngine>();
    const Grants* grants_ = nullptr;
    DocumentCounts documents_;
};

}  // namespace

std::unique_ptr<Facility> make_http_facility() { return std::make_unique<HttpFacility>(); }

}  // namespace bw
