#include "platform/gtk/garbage_collection.h"

#include <cstdio>
#include <string_view>

namespace bw::gtk {
namespace {

constexpr std::string_view feature_name = "OpportunisticSweepingAndGarbageCollection";

}  // namespace

WebKitFeature* frame_timed_collections_feature(WebKitFeatureList* features) {
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (webkit_feature_get_identifier(feature) == feature_name) return feature;
    }
    return nullptr;
}

bool turn_off_frame_timed_collections(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    WebKitFeature* feature = frame_timed_collections_feature(features);
    if (feature != nullptr) {
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
    } else {
        std::fprintf(stderr, "[host] the web engine has no feature %.*s; its memory may climb while the page polls\n",
                     static_cast<int>(feature_name.size()), feature_name.data());
    }
    webkit_feature_list_unref(features);
    return feature != nullptr;
}

}  // namespace bw::gtk
