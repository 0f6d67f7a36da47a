#pragma once

// Placeholder until the grant tables land; replaced by the grants work.
namespace bw {
struct Grants {};
}  // namespace bw
