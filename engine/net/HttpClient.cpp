/*
 * Runs HTTP requests through one libcurl multi handle. Send gives each request a heap-allocated
 * Transfer, sets up its easy handle and files it as running, or as not started with a reason. Poll
 * drives the running ones, turns both kinds into results and only then runs the callbacks. The
 * containers have no lock, so Send and Poll belong on one thread. libcurl keeps raw pointers into
 * a Transfer, so that object must outlive its easy handle's work.
 */
#include "engine/net/HttpClient.h"

#include "engine/core/Log.h"
#include "engine/net/ServerAddress.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

namespace Engine {

namespace {

void GlobalInit() {
    static std::once_flag once;
    // libcurl's global set-up is per process, while several clients may be constructed: the flag
    // lets the first one do it and makes any concurrent one wait.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Transfer {
    CURL* Easy = nullptr;
    HttpRequest Request;
    Callback Done;
    std::string Body;
    // Copied from the limits in Send, so a later SetLimits leaves a running transfer's cap alone.
    size_t MaxBody = 0;
    bool TooLarge = false;
    curl_slist* Headers = nullptr;
    char ErrorText[CURL_ERROR_SIZE] = {};
    std::string StartError;  // set when the transfer could not be started

    ~Transfer() {
        // The easy handle goes first, since it still points at the header list freed after it.
        if (Easy) curl_easy_cleanup(Easy);
        if (Headers) curl_slist_free_all(Headers);
    }

    static size_t Write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        // A body of exactly MaxBody bytes is accepted: with a cap of 100 and 90 held, a chunk of
        // 10 is kept and one of 11 aborts. libcurl reports the abort as a plain write error, so
        // TooLarge records the real cause for Poll.
        if (t->Body.size() + n > t->MaxBody) {
            t->TooLarge = true;
            return 0;  // aborts the transfer
        }
        t->Body.append(data, n);
        return n;
    }
};

struct HttpClient::Multi {
    CURLM* Handle = nullptr;
    // Keyed by easy handle because that is what libcurl's completion message carries.
    std::map<CURL*, std::unique_ptr<Transfer>> Running;
    std::vector<std::unique_ptr<Transfer>> NotStarted;

    ~Multi() {
        // Easy handles must leave the multi handle before they are cleaned up, and the multi
        // handle is cleaned up last.
        for (auto& [easy, t] : Running) curl_multi_remove_handle(Handle, easy);
        Running.clear();
        if (Handle) curl_multi_cleanup(Handle);
    }
};

HttpClient::HttpClient(HttpLimits inLimits) : limits(inLimits), multi(std::make_unique<Multi>()) {
    // Has to come before any other libcurl call, so ahead of curl_multi_init.
    GlobalInit();
    multi->Handle = curl_multi_init();
}

// Defined here because Multi is an incomplete type in the header, and unique_ptr needs it whole to
// delete it.
HttpClient::~HttpClient() = default;

void HttpClient::Get(std::string url, Callback callback) {
    HttpRequest r;
    r.Url = std::move(url);
    Send(std::move(r), std::move(callback));
}

void HttpClient::Send(HttpRequest request, Callback callback) {
    auto t = std::make_unique<Transfer>();
    t->Request = std::move(request);
    t->Done = std::move(callback);
    t->MaxBody = limits.MaxBodyBytes;
    t->Easy = curl_easy_init();
    CURL* e = t->Easy;
    if (!e || !multi->Handle) {
        // The callback is not run from inside Send; the failure waits for Poll like any other
        // result.
        t->StartError = "could not create a transfer";
        multi->NotStarted.push_back(std::move(t));
        return;
    }
    const auto& r = t->Request;
    curl_easy_setopt(e, CURLOPT_URL, r.Url.c_str());
    // Addresses come from a downloaded document: only web transfers, never files or others.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A transfer begun over TLS is never led back to clear text.
    const bool tls = r.Url.size() >= 8 && (r.Url.compare(0, 8, "https://") == 0 || r.Url.compare(0, 8, "HTTPS://") == 0);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, tls ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect ends the transfer as a network error.
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for time-outs, which does not mix with other threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.TimeoutMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.ConnectTimeoutMs);
    // Refuses a reply whose announced length is over the cap; Transfer::Write catches one that
    // announces none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxBodyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->ErrorText);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    // https checks the server against the system's store, or only --ca-file's authorities.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!Net::CaFile().empty()) curl_easy_setopt(e, CURLOPT_CAINFO, Net::CaFile().c_str());
    if (r.Method == "POST" || r.Method == "PUT") {
        if (r.Method == "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size()));
        // libcurl does not copy this body; it stays valid because Request lives in the Transfer,
        // whose address survives moves of the unique_ptr. The explicit size lets it contain zero
        // bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.Body.c_str());
        if (!r.ContentType.empty()) {
            t->Headers = curl_slist_append(t->Headers, ("Content-Type: " + r.ContentType).c_str());
        }
        // No "Expect: 100-continue" round trip for larger bodies.
        t->Headers = curl_slist_append(t->Headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->Headers);
    } else if (r.Method != "GET") {
        // The comparison is case-sensitive, so "get" ends up here as well as "DELETE".
        t->StartError = "unsupported method " + r.Method;
        multi->NotStarted.push_back(std::move(t));
        return;
    }
    if (curl_multi_add_handle(multi->Handle, e) != CURLM_OK) {
        t->StartError = "could not start the transfer";
        multi->NotStarted.push_back(std::move(t));
        return;
    }
    multi->Running.emplace(e, std::move(t));
}

void HttpClient::Poll() {
    // Takes ownership of finished transfers, so callbacks that call Send can change Running and
    // NotStarted without disturbing the loop over results.
    std::vector<std::pair<std::unique_ptr<Transfer>, HttpResult>> finished;
    for (auto& t : multi->NotStarted) {
        HttpResult r;
        r.NetworkError = true;
        r.Error = t->StartError;
        finished.emplace_back(std::move(t), std::move(r));
    }
    multi->NotStarted.clear();

    // Also keeps a null multi handle away from libcurl, as Send then puts nothing in Running.
    if (!multi->Running.empty()) {
        int running = 0;
        curl_multi_perform(multi->Handle, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi->Handle, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // Copied now, because removing the handle below invalidates msg.
            const CURLcode code = msg->data.result;
            curl_multi_remove_handle(multi->Handle, easy);
            auto it = multi->Running.find(easy);
            if (it == multi->Running.end()) continue;
            auto t = std::move(it->second);
            multi->Running.erase(it);
            HttpResult r;
            // Read before the failure check, so a transfer that broke off after its headers still
            // shows its status.
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.Status);
            if (code != CURLE_OK) {
                r.NetworkError = true;
                if (t->TooLarge || code == CURLE_FILESIZE_EXCEEDED)
                    r.Error = "reply larger than " + std::to_string(limits.MaxBodyBytes) + " bytes";
                else
                    r.Error = t->ErrorText[0] ? t->ErrorText : curl_easy_strerror(code);
                if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
                    code == CURLE_SSL_CONNECT_ERROR) {
                    // A refused certificate is the player's to read, not just a failed fetch.
                    static std::string lastTold;
                    // Compares only the message, not the address, and is shared by all clients:
                    // the same refusal on each poll or for many addresses is logged once, until a
                    // different one comes.
                    if (lastTold != r.Error) Log::Error("[Http] " + t->Request.Url + ": " + r.Error);
                    lastTold = r.Error;
                }
            } else if (r.Status >= 400) {
                r.HttpError = true;
                r.Error = "HTTP " + std::to_string(r.Status);
                r.Body = std::move(t->Body);
            } else {
                // Any completed status below 400 counts, so a 204 or 304 is a success too.
                r.Ok = true;
                r.Body = std::move(t->Body);
            }
            finished.emplace_back(std::move(t), std::move(r));
        }
    }
    // Callbacks last: they may start new transfers.
    for (auto& [t, r] : finished)
        if (t->Done) t->Done(r);
}

// A transfer whose callback is running is no longer counted, as Poll has already taken it out.
size_t HttpClient::Pending() const { return multi->Running.size() + multi->NotStarted.size(); }

std::string HttpClient::Escape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so bytes from 0x80 up give a valid index into hex. A space (0x20) becomes %20, and
    // the two UTF-8 bytes C3 A9 become %C3%A9. "/" becomes %2F, so pass single components, not a
    // whole URL.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace Engine
