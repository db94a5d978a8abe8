/*
 * Runs blocking HTTP exchanges on a libcurl easy handle and turns each outcome into a response, a
 * failure with its kind, or both. exchange() resets the handle, sets its options from the client's
 * settings and the request, and gives the callbacks a Transfer on its own stack through which they
 * fill the response and ask the request's hooks whether to go on. send() reduces that outcome to a
 * response or an error text. Clients come from make_client(), as the constructor alone leaves the
 * curl handle null. Calls on one client share that handle, so they must not overlap.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "core/text.hpp"

namespace pos::net {
namespace {

void global_init() {
    // make_client() calls this too, so a client made during static initialization elsewhere still
    // finds curl set up; the flag makes the second call do nothing.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Set up before main, on the main thread: OpenSSL, which curl sets up, keeps state of the thread
// that sets it up, and a worker thread that exits leaves that behind.
[[maybe_unused]] const bool g_set_up = (global_init(), true);

// What one exchange shares with its callbacks. Both pointers are borrowed from exchange() and stay
// valid because curl_easy_perform blocks until the last callback has returned; the callbacks run
// on that same thread, so no lock is needed.
struct Transfer {
    const Request* request;
    Response* response;
    bool aborted_by_sink = false;
    bool follows_redirects = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    long head_status = 0;  // of the status line being read
    std::string head_reason{};
    bool head_arrived = false;
    std::chrono::steady_clock::duration head_after{};
    // The stall rule: the bytes moved so far, when they last grew, and whether it ended us.
    std::chrono::milliseconds stall_after{0};
    // No byte count equals -1, so the first progress call always counts as movement and starts the
    // stall clock there.
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point moved_at{};
    bool stalled = false;
};

// Test seam: with HARLUN_HTTP_TRACE naming a file, each request appends one line with its
// method, address, total time-out and stall rule, so tests read them without waiting them out.
// Headers and bodies are never written there.
void trace_request(const std::string& method, const std::string& url,
                   std::chrono::milliseconds total, std::chrono::milliseconds stall) {
    const char* path = std::getenv("HARLUN_HTTP_TRACE");
    if (!path || !*path) return;
    static std::mutex m;
    // Clients on different threads may trace at once; the lock keeps their lines whole. A file
    // that cannot be opened is skipped and the request goes on.
    std::lock_guard lock(m);
    if (FILE* f = std::fopen(path, "a")) {
        Json line = {{"method", method},
                     {"url", url},
                     {"timeout_ms", total.count()},
                     {"stall_ms", stall.count()}};
        std::fprintf(f, "%s\n", line.dump().c_str());
        std::fclose(f);
    }
}

// Curl ends the transfer when the returned count differs from the bytes it offered, so 0 is how a
// refusing sink stops it. With a sink set, the response's body stays empty.
size_t on_write(char* data, size_t size, size_t n, void* p) {
    auto* t = static_cast<Transfer*>(p);
    size_t len = size * n;
    if (t->request->on_body) {
        if (!t->request->on_body(std::string_view(data, len))) {
            t->aborted_by_sink = true;
            return 0;
        }
    } else {
        t->response->body.append(data, len);
    }
    return len;
}

// Curl passes one complete header line per call, without a terminating null, hence the view with
// an explicit length.
size_t on_header(char* data, size_t size, size_t n, void* p) {
    auto* t = static_cast<Transfer*>(p);
    size_t len = size * n;
    std::string_view line(data, len);
    if (starts_with(line, "HTTP/")) {
        // A new response (after a redirect or a 100 Continue): its headers replace the last.
        t->response->headers.clear();
        // For "HTTP/1.1 404 Not Found" the space is at 8, so the status is read from 9 to 11 and
        // the reason from 13 on. A line without a space gives status 0 and an empty reason.
        auto sp = line.find(' ');
        t->head_status = sp == std::string_view::npos
                             ? 0
                             : std::atol(std::string(line.substr(sp + 1, 3)).c_str());
        t->head_reason.clear();
        if (sp != std::string_view::npos && line.size() > sp + 5)
            t->head_reason = trim(line.substr(sp + 5));
        return len;
    }
    if (line == "\r\n" || line == "\n") {
        // The end of a head; an interim 1xx head is followed by the real one.
        if (t->head_status >= 200 || t->head_status == 0) {
            t->head_arrived = true;
            t->head_after = std::chrono::steady_clock::now() - t->start;
            t->response->status = t->head_status;
            t->response->reason = t->head_reason;
            // A redirect that curl goes on to follow is not the final head, so on_head is not told
            // of it. A 302 with a Location is passed over while redirects are on; a 302 without
            // one, or a 304, is reported.
            bool followed = t->follows_redirects && t->head_status >= 300 && t->head_status < 400 &&
                            t->head_status != 304 && t->response->header("Location");
            if (t->request->on_head && !followed && !t->request->on_head(t->head_status)) {
                t->aborted_by_sink = true;
                return 0;
            }
        }
        return len;
    }
    // Splits at the first colon only, so a value such as "10:30" stays whole.
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        t->response->headers.emplace_back(trim(line.substr(0, colon)),
                                          trim(line.substr(colon + 1)));
    return len;
}

// A nonzero return makes curl abort the transfer. Curl also calls this while nothing moves, which
// is what lets the stall rule fire on a silent peer.
int on_progress(void* p, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                curl_off_t ul_now) {
    auto* t = static_cast<Transfer*>(p);
    const Request& r = *t->request;
    if (t->stall_after.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        // Both directions are summed, so an upload keeps a transfer alive while nothing comes
        // down. With a 5000 ms rule and the last change at 2 s, a call at 6.9 s lets it run and
        // the first call from 7 s on ends it.
        if (dl_now + ul_now != t->moved) {
            t->moved = dl_now + ul_now;
            t->moved_at = now;
        } else if (now - t->moved_at >= t->stall_after) {
            t->stalled = true;
            return 1;
        }
    }
    // The hook is left out until a first byte has arrived, and may be called again with an
    // unchanged count.
    if (r.download_progress && dl_now > 0 &&
        !r.download_progress(static_cast<std::uint64_t>(dl_now),
                             static_cast<std::uint64_t>(dl_total)))
        return 1;
    if (r.upload_progress && ul_now > 0 &&
        !r.upload_progress(static_cast<std::uint64_t>(ul_now),
                           static_cast<std::uint64_t>(ul_total)))
        return 1;
    return 0;
}

}  // namespace

// Owns the easy handle, and with it the connections curl keeps open for reuse.
struct HttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals_ascii(k, name)) return v;
    return std::nullopt;
}

Result<Json> Response::json() const {
    return parse_json(body);
}

Request get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request post_json(std::string url, const Json& body) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = body.dump();
    return r;
}

// Pairs {"q", "a b"} and {"n", "1&2"} give "q=a%20b&n=1%262". Curl takes length 0 as "measure the
// string", which still works for an empty name or value because std::string data ends in a null.
// The escaped copies are curl's and must go back through curl_free.
std::string encode_query(const Headers& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        char* ek = curl_easy_escape(nullptr, k.data(), static_cast<int>(k.size()));
        char* ev = curl_easy_escape(nullptr, v.data(), static_cast<int>(v.size()));
        if (!out.empty()) out += '&';
        out += std::string(ek ? ek : "") + "=" + (ev ? ev : "");
        curl_free(ek);
        curl_free(ev);
    }
    return out;
}

HttpClient::HttpClient(ClientSettings settings)
    : settings_(settings), handle_(std::make_unique<Handle>()) {}
// Defaulted here rather than in the header because unique_ptr needs the complete Handle to delete
// it.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Result<HttpClient> make_client(ClientSettings settings) {
    global_init();
    HttpClient client(settings);
    client.handle_->curl = curl_easy_init();
    if (!client.handle_->curl) return fail("Failed to create HTTP client: curl_easy_init failed");
    return client;
}

Result<HttpClient> create_http_client() {
    using std::chrono::seconds;
    // In field order: total time-out, connect time-out, redirects, CA file. The low-speed and
    // stall rules keep their zero defaults, so they are off for this client.
    ClientSettings settings{seconds(15), seconds(10), 10, {}};
    if (const char* ca = std::getenv("HARLUN_MAKER_CA_FILE"); ca && *ca) settings.ca_file = ca;
    return make_client(std::move(settings));
}

// A failure wins over a partial response: when the head arrived but the body broke off, the caller
// gets only the error text. Without a failure exchange() has always set the response, so the
// dereference holds.
Result<Response> HttpClient::send(const Request& request) const {
    Exchange e = exchange(request);
    if (e.failure) return fail(std::move(e.failure->message));
    return std::move(*e.response);
}

Exchange HttpClient::exchange(const Request& request) const {
    Exchange out;
    // Null for a moved-from client, or one built by the constructor without make_client().
    CURL* c = handle_ ? handle_->curl : nullptr;
    if (!c) {
        out.failure = SendFailure{FailureKind::other, "Failed to create HTTP client: no handle"};
        return out;
    }
    // The same handle keeps its connections for the operation; its options start afresh.
    curl_easy_reset(c);
    Response response;
    Transfer transfer{&request, &response};
    transfer.follows_redirects = settings_.max_redirects > 0;
    char error[CURL_ERROR_SIZE] = {0};

    std::string url = request.url;
    // A URL that already has a query is extended: "/a?x=1" with the pair y, 2 becomes
    // "/a?x=1&y=2".
    if (!request.query.empty())
        url += (url.find('?') == std::string::npos ? "?" : "&") + encode_query(request.query);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps curl from using signals for its time-outs, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds redirects to the same two schemes, so a server cannot send the client on to file or
    // ftp addresses.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, settings_.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(settings_.max_redirects));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.ca_file.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, settings_.ca_file.c_str());
        // Clears the default certificate directory as well; otherwise its certificates would be
        // trusted beside the given file.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // what the library can decode
    auto total = request.timeout.value_or(settings_.total_timeout);
    trace_request(request.method, url, total, settings_.stall_after);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connect_timeout.count()));
    if (settings_.low_speed_time.count() > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings_.low_speed_bytes));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(settings_.low_speed_time.count()));
    }

    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // Naming HEAD as a custom method would leave curl waiting for a body that never comes;
        // this option tells it there is none.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        // Curl does not copy the body, so the request must stay unchanged until the transfer ends.
        // The explicit size lets the body contain null bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
        // Setting POSTFIELDS turns the method into POST, so another method, such as PUT, has to be
        // named again.
        if (request.method != "POST")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.basic_auth) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, request.basic_auth->user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.basic_auth->password.c_str());
    }
    curl_slist* headers = nullptr;
    bool has_expect = false;
    for (const auto& [k, v] : request.headers) {
        // The list copies each string, so the temporary may go; the list itself must live until
        // the transfer is over.
        headers = curl_slist_append(headers, (k + ": " + v).c_str());
        has_expect = has_expect || iequals_ascii(k, "Expect");
    }
    // No "Expect: 100-continue" round trip unless the caller asks for it.
    if (!has_expect) headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    transfer.stall_after = settings_.stall_after;
    // Curl leaves the progress callback uncalled by default, so it is switched on when a hook or
    // the stall rule needs it.
    if (request.download_progress || request.upload_progress || settings_.stall_after.count() > 0) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    }

    transfer.start = std::chrono::steady_clock::now();
    transfer.moved_at = transfer.start;
    CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) {
        std::string text = error[0] ? std::string(error) : curl_easy_strerror(rc);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        FailureKind kind = FailureKind::other;
        // Tested before curl's code: a stall ends through the callback's abort, which would
        // otherwise be classed as other.
        if (transfer.stalled) {
            kind = FailureKind::timeout;
            text = fmt::format("Transfer stalled: nothing moved for {} milliseconds",
                               settings_.stall_after.count());
        } else if (rc == CURLE_OPERATION_TIMEDOUT) {
            // The total, connect and low-speed limits all end with this one code.
            kind = FailureKind::timeout;
        } else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                   rc == CURLE_COULDNT_RESOLVE_PROXY) {
            kind = FailureKind::connect;
        }
        out.failure = SendFailure{kind, std::move(text)};
        // Keeps the head and the body read so far, so the caller can tell a broken body from a
        // request that got no answer.
        if (transfer.head_arrived) {
            out.response = std::move(response);
            out.head_after = transfer.head_after;
        }
        return out;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // If no final head was seen, the time of the whole exchange stands in.
    out.head_after = transfer.head_arrived ? transfer.head_after
                                           : std::chrono::steady_clock::now() - transfer.start;
    out.response = std::move(response);
    return out;
}

}  // namespace pos::net
