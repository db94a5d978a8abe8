/*
 * Drives the HTTP client over real loopback sockets and checks both ends of each exchange. Most
 * tests start a LoopbackServer with a small handler, send requests through a client, then look at
 * the returned result or at the requests the server recorded. The time-out tests use servers that
 * never answer or never accept, and measure how long the client waited. The TLS test runs its own
 * one-connection server, because LoopbackServer speaks plain HTTP. Proxy variables belong to the
 * whole process, so the fixture clears them before each test and the proxy test sets its own.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdlib>

#include "core/base64.hpp"
#include "net/http_client.hpp"
#include "unit/net/loopback_server.hpp"

namespace pos::net {
namespace {

using namespace std::chrono_literals;
using pos::test::LoopbackServer;
using pos::test::response;
using pos::test::SeenRequest;

class HttpClientTest : public ::testing::Test {
  protected:
    // unsetenv changes the whole process and nothing is put back afterwards, so a test that needs
    // one of these variables must set it in its own body.
    void SetUp() override {
        // Loopback requests must go direct, whatever proxies the machine sets.
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                              "no_proxy", "NO_PROXY"})
            unsetenv(v);
    }
    // The settings are positional: total time-out, connect time-out, redirect limit, and a last
    // member left empty here. The two time-outs are easy to swap, since both are durations.
    static HttpClient client(ClientSettings s = {5s, 5s, 10, {}}) { return *make_client(s); }
};

TEST_F(HttpClientTest, MakerServiceClientHasItsTwoTimeouts) {
    auto c = create_http_client();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->settings().total_timeout, 15s);
    EXPECT_EQ(c->settings().connect_timeout, 10s);
    EXPECT_EQ(c->settings().max_redirects, 10);
}

TEST_F(HttpClientTest, SendsWhatTheCallerGaveAndNothingElse) {
    LoopbackServer server(
        [](int fd, const SeenRequest&) { pos::test::send_all(fd, response(200, "{}")); });
    auto c = *create_http_client();

    Request plain = get(server.url("/api/license/updates/check"));
    // The second value holds a space and an ampersand, because a raw & would end the parameter
    // early. It must arrive as a%20b%26c, while the dots of 3.0.2 stay as they are.
    plain.query = {{"current_version", "3.0.2"}, {"q", "a b&c"}};
    ASSERT_TRUE(c.send(plain));

    ASSERT_TRUE(c.send(post_json(server.url("/api/license/feedback"), Json{{"content", "好"}})));

    Request dav;
    dav.method = "PROPFIND";
    dav.url = server.url("/dav/");
    dav.headers = {{"Depth", "1"}};
    dav.body = "<propfind/>";
    // The password contains a colon on purpose. Basic credentials are split at the first colon, so
    // store:p:w still means user store with password p:w.
    dav.basic_auth = BasicAuth{"store", "p:w"};
    ASSERT_TRUE(c.send(dav));

    // The server records a request before its handler answers, so once send has returned, that
    // request is already in this copy.
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/license/updates/check?current_version=3.0.2&q=a%20b%26c");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[1].body, R"({"content":"好"})");
    EXPECT_EQ(seen[2].method, "PROPFIND");
    EXPECT_EQ(seen[2].header("Depth"), "1");
    EXPECT_EQ(seen[2].body, "<propfind/>");
    EXPECT_EQ(seen[2].header("Authorization"), "Basic " + base64_encode("store:p:w"));
    // HTTP libraries often add headers of their own, so their absence is checked on each request.
    // Credentials may appear on the PROPFIND alone, the one request that was given them.
    for (const auto& r : seen) {
        EXPECT_FALSE(r.has_header("User-Agent")) << r.method;
        EXPECT_FALSE(r.has_header("Expect")) << r.method;
        EXPECT_FALSE(r.has_header("Authorization") && r.method != "PROPFIND") << r.method;
    }
}

TEST_F(HttpClientTest, AnyStatusIsAResponseWithItsHeadersAndBody) {
    LoopbackServer server([](int fd, const SeenRequest& req) {
        if (req.target == "/missing")
            pos::test::send_all(fd, response(404, "not here", "X-Reason: gone\r\n"));
        else
            pos::test::send_all(fd,
                                response(200, R"({"a":1})", "Content-Type: application/json\r\n"));
    });
    auto c = client();
    auto missing = c.send(get(server.url("/missing")));
    // A 404 is still a filled result; an error is kept for exchanges that gave no response.
    // Callers therefore have to look at success() or status as well.
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->status, 404);
    EXPECT_FALSE(missing->success());
    EXPECT_EQ(missing->body, "not here");
    // The server sent X-Reason, so this lookup also shows that header names match without regard
    // to case.
    EXPECT_EQ(missing->header("x-reason"), "gone");
    // The body "not here" is not JSON, and json() reports that through an empty result.
    EXPECT_FALSE(missing->json());

    auto found = c.send(get(server.url("/found")));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->success());
    EXPECT_EQ((*found->json())["a"], 1);
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit) {
    // /start falls into the last branch and reaches /final in one hop, while /loop points to
    // itself and would go on for ever without a limit.
    LoopbackServer server([](int fd, const SeenRequest& req) {
        if (req.target == "/final")
            pos::test::send_all(fd, response(200, "arrived"));
        else if (req.target == "/loop")
            pos::test::send_all(fd, response(302, "", "Location: /loop\r\n"));
        else
            pos::test::send_all(fd, response(302, "", "Location: /final\r\n"));
    });
    auto c = client();
    auto r = c.send(get(server.url("/start")));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "arrived");
    // The default settings allow 10 redirects. Going past them is an error, not a response
    // carrying the last 302.
    auto loop = c.send(get(server.url("/loop")));
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().find("redirect"), std::string::npos) << loop.error();
}

// A server that takes the request and never answers.
void stall(int fd, const SeenRequest&) {
    pos::test::wait_for_close(fd);
}

TEST_F(HttpClientTest, TotalTimeoutAbandonsASlowServer) {
    LoopbackServer server(stall);
    // Each case must end near its expected time: 250ms to 3.3s for the first, 200ms to 3.25s for
    // the second. The 5s connect limit and the 20s client total lie beyond those windows, so
    // neither can pass for the time-out under test.
    struct Case {
        ClientSettings settings;
        std::optional<std::chrono::milliseconds> per_request;
        std::chrono::milliseconds expected;
    } cases[] = {
        {{300ms, 5s, 10, {}}, std::nullopt, 300ms},  // the client's total time-out
        {{20s, 5s, 10, {}}, 250ms, 250ms},           // a caller's per-request time-out replaces it
    };
    for (const auto& k : cases) {
        auto c = client(k.settings);
        Request r = get(server.url("/slow"));
        r.timeout = k.per_request;
        auto start = std::chrono::steady_clock::now();
        auto answer = c.send(r);
        auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(answer);
        EXPECT_NE(answer.error().find("timed out"), std::string::npos) << answer.error();
        EXPECT_GE(took, k.expected - 50ms);  // the library's clock is coarse
        EXPECT_LT(took, k.expected + 3s);
    }
}

TEST_F(HttpClientTest, ConnectTimeoutAbandonsAServerThatDoesNotAccept) {
    // A listener whose queue is full drops further connection attempts: connecting hangs.
    LoopbackServer server(nullptr, 0);
    // The server has no handler, so nothing takes connections off its queue, and a backlog of 0
    // keeps that queue tiny. These sockets fill it up.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that connect returns at once even for the attempts that the full queue
        // leaves hanging.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(server.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The descriptors stay open until the client has given up; closing one earlier could let
        // the client's attempt through.
        fillers.push_back(fd);
    }
    // The total limit of 10s is far above the 5s upper bound checked below, so a pass shows that
    // the 300ms connect limit did the work.
    auto c = client({10s, 300ms, 10, {}});
    auto start = std::chrono::steady_clock::now();
    auto answer = c.send(get(server.url("/")));
    auto took = std::chrono::steady_clock::now() - start;
    // Closed before the assertions, because a failing ASSERT returns from the test at once.
    for (int fd : fillers) ::close(fd);
    ASSERT_FALSE(answer);
    // The library words it "Connection timeout after ..." or "... Timeout was reached".
    std::string text = answer.error();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(text.find("timeout"), std::string::npos) << answer.error();
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 5s);
}

TEST_F(HttpClientTest, ProgressAndStreamingSeeTheBodyAndMayStopIt) {
    std::string big(256 * 1024, 'x');
    // The handler refers to big by reference. big is declared first, so it is destroyed after the
    // server has joined its threads.
    LoopbackServer server(
        [&](int fd, const SeenRequest&) { pos::test::send_all(fd, response(200, big)); });
    auto c = client();

    Request r = get(server.url("/file"));
    std::uint64_t last = 0, total = 0;
    std::size_t streamed = 0;
    // The first argument is the running byte count and must never fall; the second is the full
    // size, 262144 here. Returning true lets the transfer go on.
    r.download_progress = [&](std::uint64_t done, std::uint64_t all) {
        EXPECT_GE(done, last);
        last = done;
        total = all;
        return true;
    };
    r.on_body = [&](std::string_view chunk) {
        streamed += chunk.size();
        return true;
    };
    auto ok = c.send(r);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(streamed, big.size());
    // With on_body set, the bytes go to the callback and the response's own body stays empty.
    EXPECT_TRUE(ok->body.empty());
    EXPECT_EQ(last, big.size());
    EXPECT_EQ(total, big.size());

    Request stop = get(server.url("/file"));
    // Refusing the first chunk makes send fail, even though the server answered with status 200.
    stop.on_body = [](std::string_view) { return false; };
    EXPECT_FALSE(c.send(stop));
}

TEST_F(HttpClientTest, ProxiesComeFromTheEnvironment) {
    LoopbackServer proxy(
        [](int fd, const SeenRequest&) { pos::test::send_all(fd, response(200, "via proxy")); });
    // The empty path gives a bare scheme, host and port, which is the form a proxy variable takes.
    setenv("http_proxy", proxy.url("").c_str(), 1);
    auto c = client();
    // Names under .invalid never resolve, so an answer can come only through the proxy.
    auto r = c.send(get("http://maker.invalid/api/industry/config/sync?version="));
    unsetenv("http_proxy");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "via proxy");
    ASSERT_EQ(proxy.seen().size(), 1u);
    // A plain HTTP request to a proxy carries the full URL as its target, which is how the proxy
    // learns the destination.
    EXPECT_EQ(proxy.seen()[0].target, "http://maker.invalid/api/industry/config/sync?version=");
}

// A TLS server with a freshly made self-signed certificate: the client must refuse it.
TEST_F(HttpClientTest, TlsRefusesACertificateNoOneTrusts) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, so expiry is not the reason for the refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    // The name pointer belongs to the certificate, so adding an entry edits the certificate
    // directly. Using the same name as issuer makes it self-signed.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above. It returns the
    // signature's size, hence the check for more than 0.
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 4);
    socklen_t len = sizeof a;
    // Port 0 was bound, so the kernel chose one; this reads it back for the URL.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    std::thread tls([&] {
        int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) return;
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        // A client that refuses the certificate makes the handshake fail, and no answer is
        // written. The 38 bytes are 17 for the status line, 19 for the length header and 2 for the
        // blank line.
        if (SSL_accept(ssl) == 1)
            SSL_write(ssl, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 38);
        SSL_free(ssl);
        ::close(c);
    });

    auto client_ = client();
    auto r = client_.send(get("https://127.0.0.1:" + std::to_string(port) + "/"));
    // The thread uses ctx and listener by reference, so it has to end before they are released.
    // The assertions follow the clean-up so that a failure cannot skip it.
    tls.join();
    ::close(listener);
    SSL_CTX_free(ctx);
    X509_free(cert);
    EVP_PKEY_free(key);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace pos::net
