#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace bw::testing {

// The proxy variables that HTTP clients read, cleared while this lives and put back afterwards.
class ProxyEnvironment {
public:
    ProxyEnvironment() {
        for (const char* name : names) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            ::unsetenv(name);
        }
    }
    ~ProxyEnvironment() {
        for (const char* name : names) {
            const auto found = saved_.find(name);
            if (found == saved_.end()) {
                ::unsetenv(name);
            } else {
                ::setenv(name, found->second.c_str(), 1);
            }
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

private:
    static constexpr const char* names[] = {"ALL_PROXY", "all_proxy",   "HTTP_PROXY", "http_proxy",
                                            "HTTPS_PROXY", "https_proxy", "NO_PROXY",   "no_proxy",
                                            "REQUEST_METHOD"};
    std::map<std::string, std::string> saved_;
};

}  // namespace bw::testing
