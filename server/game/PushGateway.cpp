/*
 * Runs one worker thread that takes invitations from storage, posts them over HTTP and reports
 * each outcome back. Notify and Stop set a flag under the mutex and wake the worker. Without a url
 * no thread is started. The pending flag starts out true, so the first round does not wait for a
 * Notify.
 */
#include "server/game/PushGateway.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <future>

namespace capsa::server {

PushGateway::PushGateway(Storage& store, std::string address) : storage(store), url(std::move(address)) {
    if (Enabled()) worker = std::thread([this] { Run(); });
}

PushGateway::~PushGateway() { Stop(); }

void PushGateway::Notify() {
    {
        std::lock_guard lk(m);
        pending = true;
    }
    cv.notify_one();
}

void PushGateway::Stop() {
    {
        std::lock_guard lk(m);
        stopping = true;
    }
    cv.notify_one();
    // Not joinable when the thread was never started or an earlier Stop has joined it, so the
    // destructor may call Stop again.
    if (worker.joinable()) worker.join();
}

void PushGateway::Run() {
    for (;;) {
        {
            std::unique_lock lk(m);
            // Retry what failed at least every 30 s.
            cv.wait_for(lk, std::chrono::seconds(30), [&] { return stopping || pending; });
            if (stopping) return;
            // Cleared before the outbox is read, so a Notify during the round sets it again and
            // brings another round.
            pending = false;
        }
        std::promise<std::vector<OutboxItem>> got;
        auto f = got.get_future();
        storage.PendingInvites(20, [&got](std::vector<OutboxItem> items) { got.set_value(std::move(items)); });
        if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) continue;
        auto items = f.get();
        for (const auto& item : items) {
            bool ok = Deliver(item);
            storage.MarkInvite(item.Id, ok);
        }
        // A full batch may mean that more are waiting, so the next round starts without a pause.
        if (items.size() == 20) Notify();
    }
}

namespace {
// Reports all bytes as consumed; a smaller number would make libcurl abort the transfer.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }
} // namespace

bool PushGateway::Deliver(const OutboxItem& item) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    std::string body = nlohmann::json{{"oneId", item.OneId}, {"content", item.Content}}.dump();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer, so body must live until the transfer is over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // libcurl returns CURLE_OK for an HTTP 500 as well, so the status is checked too.
    bool ok = rc == CURLE_OK && status >= 200 && status < 300;
    if (!ok) spdlog::warn("push gateway: invitation {} not delivered ({}, HTTP {})", item.Id, curl_easy_strerror(rc), status);
    return ok;
}

} // namespace capsa::server
