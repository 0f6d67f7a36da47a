#include "platform/gtk/garbage_collection.h"

#include <gtest/gtest.h>

namespace bw::gtk {
namespace {

// The feature is the engine's own and found by name: an engine that renamed it would leave the
// web process to climb again with no more than a line in the log.
TEST(FrameTimedCollections, TheInstalledEngineRunsThemUnlessTurnedOff) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    WebKitFeature* feature = frame_timed_collections_feature(features);
    ASSERT_NE(feature, nullptr);
    EXPECT_TRUE(webkit_feature_get_default_value(feature));
    webkit_feature_list_unref(features);
}

}  // namespace
}  // namespace bw::gtk
