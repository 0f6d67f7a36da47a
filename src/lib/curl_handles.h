#pragma once

#include <curl/curl.h>

#include <memory>

namespace bw {

struct CurlEasyCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// A libcurl transfer, cleaned up when it goes out of scope.
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCloser>;

struct CurlUrlCloser {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A URL parsed by libcurl, released when it goes out of scope.
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlCloser>;

}  // namespace bw
