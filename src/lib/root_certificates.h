#pragma once

#include <span>
#include <string_view>

namespace bw {

// The public root certificate authorities the host trusts, one PEM block each, built into the
// program when it is built.
std::span<const std::string_view> builtin_root_certificates();

}  // namespace bw
