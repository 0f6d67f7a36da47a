#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>

#include "facilities/http/transfer.h"
#include "ipc/reply.h"
#include "lib/curl_io_thread.h"

namespace bw::http {

// Runs every request of the HTTP facility on an I/O thread of its own, so that any number can be
// in flight without holding a worker each. The public calls only queue a command for that thread
// and return; each command answers its reply exactly once. The thread starts with the first
// command and stops when the engine is destroyed.
class TransferEngine final : private Transfer::Events {
public:
    TransferEngine() = default;
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // Keeps a prepared request and answers with its id.
    void add_request(std::unique_ptr<Transfer> transfer, ipc::Reply reply);
    // Starts the request; answers with the head of the final response and the body's id.
    void send(std::uint64_t request_id, ipc::Reply reply);
    // Answers with the next bytes of the body and the flag 0, or the single byte 1 at its end.
    void read_body(std::uint64_t body_id, ipc::Reply reply);
    void cancel(std::uint64_t request_id, ipc::Reply reply);
    void cancel_body(std::uint64_t body_id, ipc::Reply reply);
    // `current` replaced the documents its web view showed before: their requests and bodies, sent
    // or not, go, and a request of theirs still being prepared goes as it arrives.
    void release_page(PageRef current);

private:
    enum class Operation { add, send, read_body, cancel, cancel_body, release_page };
    struct Command {
        Operation operation;
        std::uint64_t id = 0;
        std::unique_ptr<Transfer> transfer;
        ipc::Reply reply;
        PageRef page;
    };

    void post(Command command);
    void execute(Command& command, CURLM* multi);
    void transfer_done(CURL* easy, CURLcode outcome);
    void shut_down();

    void start_request(CURLM* multi, std::uint64_t id, ipc::Reply reply);
    void read_from(std::uint64_t id, ipc::Reply reply);
    void cancel_request(std::uint64_t id, ipc::Reply reply);
    void release_body(std::uint64_t id, ipc::Reply reply);
    void release_documents_before(const PageRef& current);
    bool page_replaced(const PageRef& page) const;
    void answer_read_if_ready(Transfer& transfer);

    void head_arrived(Transfer& transfer) override;
    void body_arrived(Transfer& transfer) override;

    // The I/O thread's own.
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> requests_;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> bodies_;
    // By web view: the document it shows now.
    std::map<std::string, std::uint64_t, std::less<>> current_documents_;

    // Last, so that its thread has ended before the tables above go.
    CurlIoThread io_{{[this](CURLM*, CURL* easy, CURLcode outcome) { transfer_done(easy, outcome); },
                      [this] { shut_down(); }}};
};

}  // namespace bw::http
