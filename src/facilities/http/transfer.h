#pragma once

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "facilities/http/request_config.h"
#include "ipc/reply.h"
#include "shell/url_scope.h"
#include "url/url.h"

namespace bw::http {

// The document that made a request: its web view, and how many documents the view had shown.
struct PageRef {
    std::string webview;
    std::uint64_t document = 0;
};

// The final response's status line and headers, as the send command reports them.
struct ResponseHead {
    long status = 0;
    std::string url;
    std::vector<Header> headers;
};

// One request on its way: the libcurl handle made from its config, the head of the final answer
// and the body bytes received but not yet read. Used on the I/O thread only.
class Transfer {
public:
    // What the transfer tells its owner, from inside libcurl's callbacks.
    class Events {
    public:
        virtual void head_arrived(Transfer& transfer) = 0;
        virtual void body_arrived(Transfer& transfer) = 0;

    protected:
        ~Events() = default;
    };

    // `url` is the config's address as the scope read and admitted it. Each request goes out to
    // its serialised form; a redirect is followed here, hop by hop, only to an address that `scope`
    // admits, and a proxy the config names is used only when `scope` admits its address.
    static Result<std::unique_ptr<Transfer>> create(RequestConfig config, Url url, UrlScope scope);
    static Transfer& of(CURL* handle);

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();

    Result<void> start(CURLM* multi, Events& events);
    // libcurl reported the end of the request with `outcome`. True when a redirect is being
    // followed: the next request is on its way in the same multi handle.
    bool finish(CURLcode outcome);

    bool started() const { return multi_ != nullptr || ended_; }
    bool head_complete() const { return head_complete_; }
    const ResponseHead& head() const { return head_; }
    // The last byte has arrived, or the transfer failed.
    bool ended() const { return ended_; }
    const std::optional<std::string>& failure() const { return failure_; }

    bool has_body_bytes() const { return !body_.empty(); }
    // Hands over the bytes received so far and lets a paused transfer go on.
    Bytes take_body_bytes();

    // Set by the owner: the page that made the request, the id it knows this transfer by, and the
    // call waiting on it (the send until the head is complete, then a body read).
    PageRef page;
    std::uint64_t id = 0;
    std::optional<ipc::Reply> waiting;

private:
    Transfer(RequestConfig config, Url url, UrlScope scope);
    Result<void> configure();
    // The settings of the request to `current_`: address, method and body, headers.
    Result<void> configure_request();
    // Its proxy and request target; fails with the scope's text for a proxy the scope refuses.
    Result<void> use_proxy();
    // Sets up and starts the request to `next_hop_`; false, with the failure set, when it cannot.
    bool follow_redirect();

    static int on_request_ready(void* self, char* remote_ip, char* local_ip, int remote_port, int local_port);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    // These return false to stop the transfer, having set the failure.
    bool header_line(std::string_view line);
    bool headers_ended();
    // Resolves and judges a redirect's target, which becomes `next_hop_`.
    bool plan_redirect(std::string_view location);
    std::string sending_failure(std::string_view reason) const;
    void complete_head();
    void detach_from_multi();

    RequestConfig config_;
    // The first address, for messages: without user name and password.
    std::string shown_url_;
    UrlScope scope_;
    CURL* handle_ = nullptr;
    curl_slist* request_headers_ = nullptr;
    CURLM* multi_ = nullptr;
    CURLM* home_ = nullptr;  // the multi handle each hop is added to
    Events* events_ = nullptr;
    std::array<char, CURL_ERROR_SIZE> error_text_{};
    long redirect_limit_ = 0;
    long redirects_followed_ = 0;

    // The request of the current hop: what changes as redirects are followed.
    Url current_;
    std::string method_;
    bool sends_body_ = false;
    std::vector<Header> headers_;
    std::string wire_url_;
    std::optional<Url> next_hop_;
    // How often the current request has gone out, libcurl's own re-sends included.
    int sends_ = 0;

    ResponseHead head_;
    long current_status_ = 0;  // of the response whose headers are arriving
    std::optional<std::string> location_;  // its Location as sent
    bool head_complete_ = false;
    Bytes body_;
    bool paused_ = false;
    bool ended_ = false;
    std::optional<std::string> failure_;
};

}  // namespace bw::http
