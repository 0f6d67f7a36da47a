#pragma once

#include <memory>

#include "shell/facility.h"

namespace bw {

// The HTTP facility "http": requests to http and https addresses outside the page's origin, made in
// steps (create, send, read the body piece by piece, cancel), as the page's fetch over the host uses.
std::unique_ptr<Facility> make_http_facility();

}  // namespace bw
