#pragma once

#include <memory>
#include <string>

#include "session/token_store.h"

namespace bw::platform {

// The session tokens as one item of the user's Secret Service keyring (schema
// "com.brindlewharf.invoices.Session"), found by its `application` attribute; the item's secret
// is the whole token record, so storing it again replaces it whole.
std::unique_ptr<session::TokenStore> make_secret_service_token_store(std::string application);

}  // namespace bw::platform
