/*
 * Tests serving of the embedded page files. The fixture compresses four files with Brotli and
 * places each in its own slot of a table indexed by page_path_hash. serve_page_file looks up a
 * request and returns the plain content with its MIME type, or falls back to the shell at
 * /index.html. The tests also check the response headers and that page_mime_type prefers content
 * signatures over the extension.
 */
#include "shell/page_serving.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

namespace bw {
namespace {

Bytes compress(std::string_view plain) {
    // The buffer is sized to Brotli's worst case plus a margin; size goes in as the capacity and
    // comes back as the bytes written, which the resize keeps.
    Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
    out.resize(size);
    return out;
}

// A small table built the way the generator builds the real one.
class PageTable {
public:
    PageTable() {
        const std::array<std::pair<std::string_view, std::string_view>, 4> plain{{
            {"/index.html", "<!doctype html>shell"},
            {"/assets/main.js", "export {}"},
            {"/assets/main.css", "body{}"},
            {"/docs/index.html", "docs"},
        }};
        for (const auto& [path, content] : plain) compressed_.push_back(compress(content));
        // Each entry holds the path, the compressed bytes and the uncompressed length, in the same
        // order as the plain list.
        for (std::size_t i = 0; i < plain.size(); ++i) files_.push_back({plain[i].first, compressed_[i], plain[i].second.size()});
        // Tries seeds from 0 upward until all four paths hash to distinct slots among 8; -1 marks
        // an empty slot.
        for (seed_ = 0;; ++seed_) {
            slots_.assign(8, -1);
            bool placed = true;
            for (std::size_t i = 0; i < files_.size() && placed; ++i) {
                auto& slot = slots_[page_path_hash(seed_, files_[i].path) % slots_.size()];
                // A slot that is already taken fails this seed; the inner loop stops and the next
                // seed starts with fresh slots.
                placed = slot == -1;
                slot = static_cast<std::int16_t>(i);
            }
            if (placed) break;
        }
    }

    PageFileTable table() const { return {files_, slots_, seed_, {}}; }

private:
    std::vector<Bytes> compressed_;
    std::vector<PageFile> files_;
    std::vector<std::int16_t> slots_;
    std::uint32_t seed_ = 0;
};

std::string body_of(const PageResponse& response) { return {response.body.begin(), response.body.end()}; }

TEST(PageServing, FindsFilesAndFallsBackToThePageShell) {
    const PageTable fixture;
    const PageFileTable table = fixture.table();
    struct Case {
        const char* requested;
        const char* body;
        const char* type;
    };
    // Query and fragment are dropped, a trailing slash is trimmed, percent escapes are decoded and
    // a folder name finds its index.html; unknown paths and bad escapes like %zz get the shell,
    // still with status 200.
    const Case cases[] = {
        {"", "<!doctype html>shell", "text/html"},
        {"/", "<!doctype html>shell", "text/html"},
        {"/index.html", "<!doctype html>shell", "text/html"},
        {"/assets/main.js", "export {}", "text/javascript"},
        {"/assets/main.js?v=2#top", "export {}", "text/javascript"},
        {"/assets/main.css/", "body{}", "text/css"},
        {"/assets/m%61in.css", "body{}", "text/css"},
        {"/docs", "docs", "text/html"},
        {"/docs/", "docs", "text/html"},
        {"/index", "<!doctype html>shell", "text/html"},
        {"/batches/42", "<!doctype html>shell", "text/html"},
        {"/missing.js", "<!doctype html>shell", "text/html"},
        {"/%zz", "<!doctype html>shell", "text/html"},
    };
    for (const auto& c : cases) {
        const PageResponse response = serve_page_file(table, c.requested, "app://localhost", std::nullopt);
        EXPECT_EQ(response.status, 200) << c.requested;
        EXPECT_EQ(body_of(response), c.body) << c.requested;
        EXPECT_EQ(response.content_type, c.type) << c.requested;
    }
}

TEST(PageServing, AllowsThePagesOwnOriginAndSendsNoPolicyUnlessConfigured) {
    const PageTable fixture;
    const PageResponse plain = serve_page_file(fixture.table(), "/", "app://localhost", std::nullopt);
    // Without a policy, the only header allows the origin that was passed in.
    ASSERT_EQ(plain.headers.size(), 1U);
    EXPECT_EQ(plain.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "app://localhost"}));

    const PageResponse with_policy = serve_page_file(fixture.table(), "/", "app://localhost", "default-src 'self'");
    // A configured policy is appended as the last header.
    EXPECT_EQ(with_policy.headers.back().first, "Content-Security-Policy");
}

TEST(PageServing, SignaturesComeBeforeTheExtension) {
    // PNG signature bytes, which win over the .js extension.
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
    EXPECT_EQ(page_mime_type("/logo.js", png), "image/png");
    // With no signature and an unknown extension, or with a dot only in a folder name, the type
    // defaults to text/html.
    EXPECT_EQ(page_mime_type("/unknown.xyz", {}), "text/html");
    EXPECT_EQ(page_mime_type("/a.dir/file", {}), "text/html");
}

}  // namespace
}  // namespace bw
