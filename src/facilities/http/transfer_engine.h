#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "facilities/http/transfer.h"
#include "ipc/reply.h"
#include "lib/curl_io_thread.h"

namespace bw::http {

// Runs every request of the HTTP facility on an I/O thread of its own, so that any number can be
// in flight without holding a worker each. The public calls only queue a command for that thread
// and return; each command answers its reply exactly once. The thread starts with the first
// command and stops when the engine is destroyed.
//
// At most network_call_bound() requests wait to go out or for their answer, or have a body still
// arriving: those hold libcurl handles and connections. A body whose last byte has arrived holds
// neither, only its unread bytes, until the page reads it to its end, releases it or goes.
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
    // All that is left of a body once its last byte has arrived or its transfer failed.
    struct ReceivedBody {
        PageRef page;
        Bytes unread;
        std::optional<std::string> failure;
    };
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
    // The body of a transfer that has ended moves to `received_`, and the transfer goes.
    void keep_what_is_left(std::uint64_t body_id);
    void release_documents_before(const PageRef& current);
    bool page_replaced(const PageRef& page) const;
    void answer_read_if_ready(Transfer& transfer);
    void read_received(std::map<std::uint64_t, ReceivedBody>::iterator body, const ipc::Reply& reply);

    void head_arrived(Transfer& transfer) override;
    void body_arrived(Transfer& transfer) override;

    // The I/O thread's own.
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> requests_;
    // Bodies still arriving.
    std::map<std::uint64_t, std::unique_ptr<Transfer>> bodies_;
    std::map<std::uint64_t, ReceivedBody> received_;
    // By web view: the document it shows now.
    std::map<std::string, std::uint64_t, std::less<>> current_documents_;

    // Last, so that its thread has ended before the tables above go.
    CurlIoThread io_{{[this](CURLM*, CURL* easy, CURLcode outcome) { transfer_done(easy, outcome); },
                      [this] { shut_down(); }}};
};

}  // namespace bw::http
