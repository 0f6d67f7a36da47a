#include "platform/linux/secret_service_token_store.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include "app_context/app_context.h"
#include "session/token_record.h"

namespace bw::platform {
namespace {

const SecretSchema* session_schema() {
    static const SecretSchema schema = {
        "com.brindlewharf.invoices.Session",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};  // reserved
    return &schema;
}

// libsecret's own texts name the service or the collection, never the secret.
Error keyring_failure(std::string_view what, const GError* error) {
    return fail(fmt::format("Could not {} the session tokens: {}", what, error->message));
}

class SecretServiceTokenStore final : public session::TokenStore {
public:
    explicit SecretServiceTokenStore(std::string application) : application_(std::move(application)) {}

    std::optional<session::SessionTokens> load() override {
        g_autoptr(GError) error = nullptr;
        gchar* record = secret_password_lookup_sync(session_schema(), nullptr, &error, "application",
                                                    application_.c_str(), nullptr);
        // A keyring that cannot be reached counts as holding nothing: the user signs in again.
        if (record == nullptr) return std::nullopt;
        auto tokens = session::decode_token_record(record);
        secret_password_free(record);  // wipes the memory
        return tokens;
    }

    Result<void> save(const session::SessionTokens& tokens) override {
        const std::string record = session::encode_token_record(tokens);
        g_autoptr(GError) error = nullptr;
        const gboolean stored = secret_password_store_sync(
            session_schema(), SECRET_COLLECTION_DEFAULT, "Brindlewharf Invoice Import session",
            record.c_str(), nullptr, &error, "application", application_.c_str(), nullptr);
        if (!stored) return keyring_failure("save", error);
        return success();
    }

    Result<void> clear() override {
        g_autoptr(GError) error = nullptr;
        // FALSE without an error just means there was nothing to remove.
        secret_password_clear_sync(session_schema(), nullptr, &error, "application", application_.c_str(),
                                   nullptr);
        // Another clear may remove the record between this one's search and its delete; what
        // counts is that no record is left.
        if (error != nullptr && holds_record()) return keyring_failure("clear", error);
        return success();
    }

private:
    // True also when the keyring cannot say: then the record may still be there.
    bool holds_record() const {
        g_autoptr(GError) error = nullptr;
        gchar* record = secret_password_lookup_sync(session_schema(), nullptr, &error, "application",
                                                    application_.c_str(), nullptr);
        if (record == nullptr) return error != nullptr;
        secret_password_free(record);
        return true;
    }

    std::string application_;
};

}  // namespace

std::unique_ptr<session::TokenStore> make_secret_service_token_store(std::string application) {
    return std::make_unique<SecretServiceTokenStore>(std::move(application));
}

}  // namespace bw::platform

namespace bw::session {

TokenStore& platform_token_store(const AppContext& context) {
    // Made once and never destroyed: worker tasks may still use it while the process exits.
    static TokenStore* const store =
        platform::make_secret_service_token_store(context.config.identifier).release();
    return *store;
}

}  // namespace bw::session
