/*
 * Runs the page's HTTP requests on the I/O thread: each public call posts a command, and execute
 * carries it out there with the libcurl multi handle. A transfer is first kept in requests_ under
 * the id that add returns, and send starts it. When its head arrives, it moves to bodies_ under a
 * fresh id that the send's answer reports, and reads take its bytes piece by piece. If libcurl
 * ends a transfer whose body is not fully read, the leftover bytes and failure go to received_ and
 * the handle is dropped. Releasing a page drops every entry of an older document in that web view.
 */
#include "facilities/http/transfer_engine.h"

#include <fmt/format.h>

#include <utility>

#include "facilities/http/reason_phrases.h"
#include "lib/network_call_bound.h"

namespace bw::http {
namespace {

std::string unknown_request(std::uint64_t id) { return fmt::format("unknown request id {}", id); }
std::string unknown_body(std::uint64_t id) { return fmt::format("unknown response body id {}", id); }

constexpr const char* page_gone_text = "the page that made the request was replaced";

// Bytes of the body, with the flag 0: more may follow.
void answer_piece(const ipc::Reply& reply, Bytes piece) {
    piece.push_back(0);
    reply.resolve_bytes(std::move(piece));
}

// The flag 1 at the end of a body, or the failure that ended it.
void answer_end(const ipc::Reply& reply, const std::optional<std::string>& failure) {
    if (failure) return reply.reject(*failure);
    reply.resolve_bytes(Bytes{1});
}

// The send's answer: status, reason phrase, final URL, headers as [name, value] pairs, and rid,
// the id the body is read by from now on. For example, a 404 whose body got id 7 gives status 404
// and rid 7.
Json head_answer(const ResponseHead& head, std::uint64_t body_id) {
    Json headers = Json::array();
    for (const auto& [name, value] : head.headers) headers.push_back(Json::array({name, value}));
    return Json{{"status", head.status},
                {"statusText", reason_phrase(head.status)},
                {"url", head.url},
                {"headers", std::move(headers)},
                {"rid", body_id}};
}

}  // namespace

// Only registers the transfer; nothing goes out until send is called with the id this answers.
void TransferEngine::add_request(std::unique_ptr<Transfer> transfer, ipc::Reply reply) {
    post({Operation::add, 0, std::move(transfer), std::move(reply), {}});
}

void TransferEngine::send(std::uint64_t request_id, ipc::Reply reply) {
    post({Operation::send, request_id, nullptr, std::move(reply), {}});
}

void TransferEngine::read_body(std::uint64_t body_id, ipc::Reply reply) {
    post({Operation::read_body, body_id, nullptr, std::move(reply), {}});
}

void TransferEngine::cancel(std::uint64_t request_id, ipc::Reply reply) {
    post({Operation::cancel, request_id, nullptr, std::move(reply), {}});
}

void TransferEngine::cancel_body(std::uint64_t body_id, ipc::Reply reply) {
    post({Operation::cancel_body, body_id, nullptr, std::move(reply), {}});
}

void TransferEngine::release_page(PageRef current) {
    post({Operation::release_page, 0, nullptr, ipc::Reply(), std::move(current)});
}

void TransferEngine::post(Command command) {
    // Copied before the command moves into shared storage, so a failed post can still reject the
    // caller.
    const ipc::Reply reply = command.reply;
    // Shared, as a job must be copyable and a command owns its transfer.
    auto shared = std::make_shared<Command>(std::move(command));
    auto job = [this, shared](CURLM* multi) { execute(*shared, multi); };
    // A page load alone does not start the I/O thread: with no request yet, only later ones need it.
    if (shared->operation == Operation::release_page) return io_.post_lazily(std::move(job));
    if (!io_.post(std::move(job))) {
        reply.reject("could not start the HTTP client");
    }
}

void TransferEngine::execute(Command& command, CURLM* multi) {
    switch (command.operation) {
        case Operation::add: {
            // A request from a document already replaced is refused before it takes an id.
            if (page_replaced(command.transfer->page)) return command.reply.reject(page_gone_text);
            const std::size_t bound = network_call_bound();
            // Pending requests and bodies still being received count together; bodies in received_
            // do not. With a bound of 3, two requests and one body make the next add fail.
            if (requests_.size() + bodies_.size() >= bound) {
                return command.reply.reject(too_many_network_calls_text(bound));
            }
            // The same counter gives body ids in head_arrived, so request ids and body ids are
            // drawn from one sequence.
            const std::uint64_t id = next_id_++;
            command.transfer->id = id;
            requests_.emplace(id, std::move(command.transfer));
            command.reply.resolve(id);
            return;
        }
        case Operation::send: return start_request(multi, command.id, std::move(command.reply));
        case Operation::read_body: return read_from(command.id, std::move(command.reply));
        case Operation::cancel: return cancel_request(command.id, std::move(command.reply));
        case Operation::cancel_body: return release_body(command.id, std::move(command.reply));
        case Operation::release_page: return release_documents_before(command.page);
    }
}

void TransferEngine::transfer_done(CURL* easy, CURLcode outcome) {
    Transfer& transfer = Transfer::of(easy);
    if (transfer.finish(outcome)) return;  // on to a redirect's target
    // The head never completed, so the waiting call, if any, is the send.
    if (!transfer.head_complete()) {
        // No answer could be had: the waiting send fails with the reason.
        if (transfer.waiting) transfer.waiting->reject(transfer.failure().value_or("no response"));
        requests_.erase(transfer.id);
        return;
    }
    // Kept before answering, because answer_read_if_ready may erase the transfer at its end.
    const std::uint64_t body_id = transfer.id;
    answer_read_if_ready(transfer);
    // Finds nothing when that read reached the end and released the body.
    keep_what_is_left(body_id);
}

// What the page has not read stays; the handle goes, with the request's settings and buffers.
void TransferEngine::keep_what_is_left(std::uint64_t body_id) {
    const auto found = bodies_.find(body_id);
    if (found == bodies_.end()) return;  // read to its end already
    Transfer& transfer = *found->second;
    Bytes unread = transfer.take_body_bytes();
    // The bytes may wait long for a read, so spare capacity is given back.
    unread.shrink_to_fit();
    // The page is kept so that release_documents_before can still drop this body.
    received_.emplace(body_id, ReceivedBody{std::move(transfer.page), std::move(unread), transfer.failure()});
    bodies_.erase(found);
}

void TransferEngine::shut_down() {
    for (auto* table : {&requests_, &bodies_}) {
        for (auto& [id, transfer] : *table) {
            // Every call still waiting is rejected before the tables are cleared; received bodies
            // have no waiting call.
            if (transfer->waiting) transfer->waiting->reject("the HTTP facility has stopped");
        }
        table->clear();
    }
    received_.clear();
}

void TransferEngine::start_request(CURLM* multi, std::uint64_t id, ipc::Reply reply) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) return reply.reject(unknown_request(id));
    Transfer& transfer = *found->second;
    // started() is also true for a transfer that has ended, so a repeated send is refused.
    if (transfer.started()) return reply.reject(fmt::format("request {} was already sent", id));
    if (auto started = transfer.start(multi, *this); !started) {
        // A failed start drops the request, so its id becomes unknown.
        requests_.erase(found);
        return reply.reject(started.error().message);
    }
    // Answered later, by head_arrived with the head or by transfer_done with the failure.
    transfer.waiting = std::move(reply);
}

void TransferEngine::read_from(std::uint64_t id, ipc::Reply reply) {
    const auto found = bodies_.find(id);
    // A body whose handle is gone is looked up in received_ instead.
    if (found == bodies_.end()) {
        const auto received = received_.find(id);
        if (received == received_.end()) return reply.reject(unknown_body(id));
        return read_received(received, reply);
    }
    Transfer& transfer = *found->second;
    if (transfer.waiting) return reply.reject(fmt::format("response body {} is already being read", id));
    transfer.waiting = std::move(reply);
    // Bytes already buffered answer at once; otherwise body_arrived or transfer_done does.
    answer_read_if_ready(transfer);
}

void TransferEngine::cancel_request(std::uint64_t id, ipc::Reply reply) {
    // Only a request whose head has not arrived is found here; after that, cancel_body with the
    // body id applies.
    const auto found = requests_.find(id);
    if (found == requests_.end()) return reply.reject(unknown_request(id));
    if (found->second->waiting) found->second->waiting->reject("request cancelled");
    requests_.erase(found);
    reply.resolve(nullptr);
}

void TransferEngine::release_body(std::uint64_t id, ipc::Reply reply) {
    if (const auto found = bodies_.find(id); found != bodies_.end()) {
        if (found->second->waiting) found->second->waiting->reject("response body cancelled");
        bodies_.erase(found);
    } else if (received_.erase(id) == 0) {
        return reply.reject(unknown_body(id));
    }
    reply.resolve(nullptr);
}

void TransferEngine::release_documents_before(const PageRef& current) {
    // page_replaced compares every entry of this web view with this count.
    current_documents_.insert_or_assign(current.webview, current.document);
    for (auto* table : {&requests_, &bodies_}) {
        std::erase_if(*table, [&](const auto& entry) {
            Transfer& transfer = *entry.second;
            if (!page_replaced(transfer.page)) return false;
            if (transfer.waiting) transfer.waiting->reject(page_gone_text);
            return true;
        });
    }
    std::erase_if(received_, [&](const auto& entry) { return page_replaced(entry.second.page); });
}

bool TransferEngine::page_replaced(const PageRef& page) const {
    const auto current = current_documents_.find(page.webview);
    // With document 5 current in a view, a page with document 4 is replaced, and pages with 5 or 6
    // are not. In a view with no recorded document, no page is replaced.
    return current != current_documents_.end() && page.document < current->second;
}

// A waiting read gets the bytes there are, or the end: the flag 1, or the failure. At the end the
// body is released.
void TransferEngine::answer_read_if_ready(Transfer& transfer) {
    if (!transfer.waiting || !(transfer.has_body_bytes() || transfer.ended())) return;
    // Cleared before answering, so the next read may wait.
    const ipc::Reply reply = *std::exchange(transfer.waiting, std::nullopt);
    // Buffered bytes go first; the end comes only on a later read that finds nothing left.
    if (transfer.has_body_bytes()) return answer_piece(reply, transfer.take_body_bytes());
    const std::optional<std::string> failure = transfer.failure();
    // This destroys the transfer, which is why the failure was copied just before.
    bodies_.erase(transfer.id);
    answer_end(reply, failure);
}

void TransferEngine::read_received(std::map<std::uint64_t, ReceivedBody>::iterator body, const ipc::Reply& reply) {
    // Leftover bytes go in one piece; the next read then gets the end and removes the entry.
    if (!body->second.unread.empty()) return answer_piece(reply, std::exchange(body->second.unread, Bytes{}));
    const std::optional<std::string> failure = std::move(body->second.failure);
    received_.erase(body);
    answer_end(reply, failure);
}

void TransferEngine::head_arrived(Transfer& transfer) {
    const auto found = requests_.find(transfer.id);
    if (found == requests_.end()) return;
    const std::uint64_t body_id = next_id_++;
    // The unique_ptr moves, not the Transfer, so the reference stays valid under its new id.
    bodies_.emplace(body_id, std::move(found->second));
    requests_.erase(found);
    transfer.id = body_id;
    // The waiting call here is the send, answered with the head and the body id.
    if (transfer.waiting) {
        const ipc::Reply reply = *std::exchange(transfer.waiting, std::nullopt);
        reply.resolve(head_answer(transfer.head(), body_id));
    }
}

// New bytes go straight to a waiting read; otherwise they stay buffered for the next one.
void TransferEngine::body_arrived(Transfer& transfer) { answer_read_if_ready(transfer); }

}  // namespace bw::http
