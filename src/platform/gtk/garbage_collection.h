#pragma once

#include <webkit2/webkit2.h>

namespace bw::gtk {

// The engine's feature that runs garbage collections in the idle moments after each drawn frame,
// found by name in `features`; null when the engine has none.
WebKitFeature* frame_timed_collections_feature(WebKitFeatureList* features);

// Turns that feature off. While the page draws a frame for each answer it gets, those collections
// are all of the young objects only: what the page let go of after it had lived through one of them
// waits for a full collection, and that comes only thousands of answers later, so the web process
// climbs by a hundred MiB and more between two. Without them the engine collects when the page has
// allocated enough, and mostly in full. Returns false, and logs it, when the engine has no such
// feature.
bool turn_off_frame_timed_collections(WebKitSettings* settings);

}  // namespace bw::gtk
