// The signaling fan-out benchmark. N tablets (N accounts, one device session each) hold
// /api/ws open on pos-lan-bench-server while wrk posts signature requests from loopback,
// round-robin over the tablets by device_id, each carrying its send time (CLOCK_MONOTONIC in
// nanoseconds) in customer_name. In the same run wrk measures GET /api/health with the same
// threads and connections. Afterwards every tablet must have received exactly the messages
// aimed at it, each wrk connection's in the order it sent them.
//
// wrk runs one connection per thread: a thread's requests are then one connection's, strictly
// one after another, so their order is the order the server must deliver them in, and each
// answer belongs to the request just sent. Only the request in flight when wrk stops may or
// may not have been delivered. wrk calls the first thread's request() once before the run to
// inspect it and never sends that one: a thread's sequence starts at its first answered
// request.
//
// Prints both rates, their ratio (target at least 0.3) and the 50th and 99th percentile time
// from request to frame.
//   pos-signaling-fanout build/pos-lan-bench-server [seconds] [connections] [tablets]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lan/http_client.hpp"
#include "lan/server.hpp"
#include "lan/state.hpp"
#include "lan/ws_client.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using pos::test::http_request;
using pos::test::http_request_from;
using pos::test::WsClient;

struct Options {
    std::string server;
    unsigned seconds = 5;
    unsigned connections = 32;
    unsigned tablets = 50;
};

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string tablet_name(unsigned i) {
    char name[32];
    std::snprintf(name, sizeof name, "tablet%02u", i + 1);
    return name;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bench server as a child process with its own HOME, its output in a file; killed when
// the benchmark ends, however it ends.
class ServerProcess {
  public:
    ServerProcess(const Options& o, const fs::path& home, const fs::path& out) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
        env.push_back("HOME=" + home.string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string io_threads = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
        std::string tablets = std::to_string(o.tablets);
        std::vector<char*> argv{const_cast<char*>(o.server.c_str()), io_threads.data(),
                                tablets.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        int rc = posix_spawn(&pid_, o.server.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0)
            throw std::runtime_error("cannot start " + o.server + ": " + std::strerror(rc));
        // The start line names the port; making the tablet accounts comes first (bcrypt).
        std::regex started(R"(Server started on http://127\.0\.0\.1:([0-9]+))");
        auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < until) {
            std::smatch m;
            std::string text = read_file(out);
            if (std::regex_search(text, m, started)) {
                port_ = static_cast<std::uint16_t>(std::stoul(m[1].str()));
                std::smatch b;
                if (std::regex_search(text, b, std::regex("budgets: [^\n]*")))
                    budgets_ = b[0].str();
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("the LAN server ended early:\n" + text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error("the LAN server did not start");
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    std::uint16_t port() const { return port_; }
    // The server's line of the budgets it serves under, "" when it printed none.
    const std::string& budgets() const { return budgets_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string budgets_;
};

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "pos-fanout-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Tablet i speaks from 127.0.0.(i+2), as each tablet of a shop has its own address; wrk's
// connections from 127.0.1.x (the preloaded loopback_sources).
std::string tablet_address(unsigned i) {
    return "127.0." + std::to_string((i + 2) / 256) + "." + std::to_string((i + 2) % 256);
}
constexpr const char* kWrkSourceFirst = "127.0.1.1";

std::string login(std::uint16_t port, unsigned i, const std::string& name) {
    Json body = {{"username", name}, {"password", "tablet-pass"}, {"device_name", name}};
    auto r = http_request_from(tablet_address(i), port, "POST", "/api/auth/login",
                               {"Content-Type: application/json"}, body.dump());
    auto j = Json::parse(r.body, nullptr, false);
    if (r.status != 200 || !j.is_object() || !j.contains("token") || !j["token"].is_string())
        throw std::runtime_error("login of " + name + " refused: " + std::to_string(r.status) +
                                 " " + r.body);
    return j["token"].get<std::string>();
}

std::string url_encode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// A text member, "" when absent or of another type.
std::string text_of(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Frame {
    std::int64_t received_ns;
    std::string text;
};

struct Tablet {
    std::string name;  // device id and device name alike
    std::unique_ptr<WsClient> ws;
    std::vector<Frame> frames;
    bool ended_early = false;
};

// Reads until the closing message (order_id "end") comes; whatever arrives first is kept.
void read_frames(Tablet& t) {
    for (;;) {
        auto text = t.ws->read();
        std::int64_t now = monotonic_ns();
        if (!text) {
            t.ended_early = true;
            return;
        }
        if (text->find(R"("order_id":"end")") != std::string::npos) return;
        t.frames.push_back({now, std::move(*text)});
    }
}

std::size_t open_tablets(std::uint16_t port) {
    auto r = http_request(port, "GET", "/api/connected-tablets");
    auto j = Json::parse(r.body, nullptr, false);
    return r.status == 200 && j.is_array() ? j.size() : 0;
}

struct WrkRun {
    std::string output;
    double rps = 0;
};

WrkRun run_wrk(const Options& o, unsigned seconds, const std::string& script,
               const std::string& url) {
    // Every connection from a loopback address of its own (see loopback_sources.cpp).
    std::string preload =
        (fs::path(o.server).parent_path() / "libpos-loopback-sources.so").string();
    if (!fs::exists(preload)) throw std::runtime_error("missing " + preload);
    std::string cmd = "LD_PRELOAD=" + preload + " POS_BENCH_SOURCE_FIRST=" + kWrkSourceFirst +
                      " POS_BENCH_SOURCES=" + std::to_string(o.connections) + " wrk -t" +
                      std::to_string(o.connections) + " -c" + std::to_string(o.connections) +
                      " -d" + std::to_string(seconds) + "s --timeout 10s" +
                      (script.empty() ? "" : " -s " + script) + " " + url + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run wrk");
    WrkRun run;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
    if (pclose(p) != 0) throw std::runtime_error("wrk failed:\n" + run.output);
    std::smatch m;
    if (std::regex_search(run.output, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        run.rps = std::stod(m[1].str());
    return run;
}

// wrk's own counts of failed exchanges: none may occur, or the per-connection bookkeeping
// below no longer holds.
std::vector<std::string> wrk_failures(const WrkRun& run) {
    std::vector<std::string> out;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Socket errors:") != std::string::npos ||
            line.find("Non-2xx") != std::string::npos)
            out.push_back("wrk: " + line);
    return out;
}

const char* kLuaScript = R"LUA(
-- Signature requests round-robin over the tablets; the send time rides in customer_name.
local ffi = require("ffi")
ffi.cdef[[
typedef struct { long tv_sec; long tv_nsec; } fanout_timespec;
int clock_gettime(int clk, fanout_timespec* ts);
]]
local ts = ffi.new("fanout_timespec")
local tablets = @TABLETS@
local threads = {}
local next_tid = 0

function setup(thread)
  thread:set("tid", next_tid)
  next_tid = next_tid + 1
  table.insert(threads, thread)
end

function init(args)
  sent = 0
  answered = 0
  failed = 0
  first = -1
end

function request()
  local dev = string.format("tablet%02d", (tid + sent) % tablets + 1)
  ffi.C.clock_gettime(1, ts)
  local body = string.format(
    '{"order_id":"%d-%d","order_no":"%s","customer_name":"%d%09d","amount":1,"device_id":"%s"}',
    tid, sent, dev, tonumber(ts.tv_sec), tonumber(ts.tv_nsec), dev)
  sent = sent + 1
  return wrk.format("POST", "/api/signature/request", {["Content-Type"] = "application/json"}, body)
end

function response(status, headers, body)
  if first < 0 then first = sent - 1 end
  answered = answered + 1
  if status ~= 200 or not string.find(body, '"success":true', 1, true) then
    failed = failed + 1
  end
end

function done(summary, latency, requests)
  for _, t in ipairs(threads) do
    io.write(string.format("fanout-thread %d %d %d %d %d\n", t:get("tid"), t:get("first"),
                           t:get("sent"), t:get("answered"), t:get("failed")))
  end
end
)LUA";

struct WrkThread {
    long first = 0;  // the first sequence number sent
    long sent = 0;   // the sequence numbers drawn, the unsent first one included
    long answered = 0;
    long failed = 0;
};

std::map<long, WrkThread> wrk_threads(const WrkRun& run) {
    std::map<long, WrkThread> out;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        long tid = 0;
        WrkThread t;
        if (std::sscanf(line.c_str(), "fanout-thread %ld %ld %ld %ld %ld", &tid, &t.first, &t.sent,
                        &t.answered, &t.failed) == 5)
            out[tid] = t;
    }
    return out;
}

// What tablet i must have received: from every wrk connection, each answered request aimed at
// it, in sending order, and perhaps the one left in flight. Returns the problems found; the
// request-to-frame times go to latencies.
std::vector<std::string> check_tablet(unsigned i, const Tablet& t, unsigned tablets,
                                      const std::map<long, WrkThread>& threads,
                                      std::vector<double>& latencies) {
    std::vector<std::string> problems;
    auto problem = [&](const std::string& what) {
        if (problems.size() < 5) problems.push_back(t.name + ": " + what);
    };
    if (t.ended_early) problem("the connection ended before the closing message");
    std::map<long, std::vector<long>> got;  // wrk thread -> sequence numbers in arrival order
    for (const auto& f : t.frames) {
        auto j = Json::parse(f.text, nullptr, false);
        long tid = 0, seq = 0;
        std::string sent = j.is_object() ? text_of(j, "customer_name") : "";
        if (!j.is_object() || text_of(j, "type") != "signature_request" || sent.empty() ||
            std::sscanf(text_of(j, "order_id").c_str(), "%ld-%ld", &tid, &seq) != 2) {
            problem("unexpected frame " + f.text);
            continue;
        }
        if (text_of(j, "order_no") != t.name) problem("received another tablet's " + f.text);
        if (j.value("amount", Json()) != 1) problem("amount changed in " + f.text);
        got[tid].push_back(seq);
        std::int64_t sent_ns = std::stoll(sent);
        latencies.push_back(static_cast<double>(f.received_ns - sent_ns) / 1e6);
    }
    for (const auto& [tid, w] : threads) {
        std::vector<long> want;
        long end = w.first + w.answered;
        for (long n = w.first; n < end; ++n)
            if (static_cast<unsigned>((tid + n) % tablets) == i) want.push_back(n);
        const std::vector<long>& have = got.count(tid) ? got.at(tid) : std::vector<long>{};
        long in_flight = w.sent - 1;
        bool extra_ok = w.sent > end && static_cast<unsigned>((tid + in_flight) % tablets) == i &&
                        have.size() == want.size() + 1 && have.back() == in_flight;
        std::vector<long> head(
            have.begin(), have.begin() + static_cast<long>(extra_ok ? want.size() : have.size()));
        if (head != want)
            problem("connection " + std::to_string(tid) + ": " + std::to_string(have.size()) +
                    " messages, " + std::to_string(want.size()) + " expected, or out of order");
        got.erase(tid);
    }
    for (const auto& [tid, seqs] : got)
        problem("messages of an unknown connection " + std::to_string(tid));
    return problems;
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    return v[k];
}

int run(const Options& o) {
    TempDir work;
    fs::create_directories(work.path / "home");
    ServerProcess server(o, work.path / "home", work.path / "lan.out");
    std::uint16_t port = server.port();
    // The product's budgets, not ones widened for the benchmark: what a shop's tablets meet.
    const pos::lan::ServerOptions product;
    char want[160];
    std::snprintf(
        want, sizeof want,
        "budgets: connections=%u per_peer=%u sockets_per_peer=%zu sockets_per_session=%zu",
        product.max_connections, product.max_connections_per_peer,
        pos::lan::LanState::kSocketsPerPeer, pos::lan::LanState::kSocketsPerSession);
    if (server.budgets() != want)
        throw std::runtime_error(
            "the bench server serves under other budgets than the product's: \"" +
            server.budgets() + "\", the product's \"" + want + "\"");
    std::printf("%s (the product's; each tablet and wrk connection from its own address)\n", want);
    std::string base = "http://127.0.0.1:" + std::to_string(port);

    // One device session per tablet account (each login checks a bcrypt hash: side by side).
    std::vector<Tablet> tablets(o.tablets);
    std::vector<std::future<std::string>> tokens;
    for (unsigned i = 0; i < o.tablets; ++i) {
        tablets[i].name = tablet_name(i);
        tokens.push_back(std::async(std::launch::async, login, port, i, tablets[i].name));
    }
    for (unsigned i = 0; i < o.tablets; ++i) {
        std::string token = tokens[i].get();
        auto& t = tablets[i];
        t.ws = std::make_unique<WsClient>(port,
                                          "/api/ws?device_id=" + t.name + "&device_name=" + t.name +
                                              "&auth_token=" + url_encode(token),
                                          tablet_address(i));
        if (t.ws->status() != 101)
            throw std::runtime_error(t.name + " was refused: " + std::to_string(t.ws->status()) +
                                     " " + t.ws->refusal_body());
    }
    // The socket is answered before its entry opens: wait until every tablet is listed.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (open_tablets(port) < o.tablets) {
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("not every tablet was registered");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::fprintf(stderr, "== warm-up\n");
    (void)run_wrk(o, 1, "", base + "/api/health");
    std::fprintf(stderr, "== GET /api/health (%u tablets connected)\n", o.tablets);
    WrkRun health = run_wrk(o, o.seconds, "", base + "/api/health");
    std::fprintf(stderr, "%s", health.output.c_str());

    std::string script_path = (work.path / "fanout.lua").string();
    {
        std::string script = kLuaScript;
        script.replace(script.find("@TABLETS@"), 9, std::to_string(o.tablets));
        std::ofstream(script_path) << script;
    }
    std::vector<std::thread> readers;
    for (auto& t : tablets) readers.emplace_back(read_frames, std::ref(t));
    std::fprintf(stderr, "== POST /api/signature/request round-robin over %u tablets\n", o.tablets);
    WrkRun fanout;
    std::vector<std::string> problems;
    try {
        fanout = run_wrk(o, o.seconds, script_path, base + "/api/signature/request");
        std::fprintf(stderr, "%s", fanout.output.c_str());
    } catch (const std::exception& e) {
        problems.push_back(e.what());
    }
    // Each tablet's closing message goes after everything wrk had answered.
    for (auto& t : tablets) {
        Json body = {{"order_id", "end"}, {"device_id", t.name}};
        auto r = http_request(port, "POST", "/api/signature/request",
                              {"Content-Type: application/json"}, body.dump());
        if (r.body.find(R"("success":true)") == std::string::npos)
            problems.push_back(t.name + ": closing message refused: " + r.body);
    }
    for (auto& r : readers) r.join();

    auto threads = wrk_threads(fanout);
    if (problems.empty() && threads.size() != o.connections)
        problems.push_back("wrk reported " + std::to_string(threads.size()) + " of " +
                           std::to_string(o.connections) + " connections");
    for (auto& f : wrk_failures(fanout)) problems.push_back(f);
    long answered = 0;
    for (const auto& [tid, w] : threads) {
        answered += w.answered;
        // Answered requests follow the first one without a gap; at most one is left in flight.
        if (w.answered > 0 &&
            (w.first < 0 || w.first + w.answered > w.sent || w.sent - (w.first + w.answered) > 1))
            problems.push_back("connection " + std::to_string(tid) + ": " + std::to_string(w.sent) +
                               " drawn, " + std::to_string(w.answered) + " answered from " +
                               std::to_string(w.first));
        if (w.failed)
            problems.push_back("connection " + std::to_string(tid) + ": " +
                               std::to_string(w.failed) + " requests not queued");
    }
    std::vector<double> latencies;
    for (unsigned i = 0; i < o.tablets; ++i)
        for (auto& p : check_tablet(i, tablets[i], o.tablets, threads, latencies))
            problems.push_back(p);
    for (auto& t : tablets) t.ws->close();

    std::size_t frames = latencies.size();
    double p50 = percentile(latencies, 0.50);
    double p99 = percentile(latencies, 0.99);
    std::printf(
        "signaling_rps=%.2f health_rps=%.2f ratio=%.3f (target >= 0.3) request_to_frame_ms "
        "p50=%.2f p99=%.2f frames=%zu answered=%ld (%u tablets, %u connections, %us)\n",
        fanout.rps, health.rps, health.rps > 0 ? fanout.rps / health.rps : 0.0, p50, p99, frames,
        answered, o.tablets, o.connections, o.seconds);
    if (!problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "FAULT %s\n", p.c_str());
        return 1;
    }
    std::printf("every tablet received exactly its messages, in order\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s pos-lan-bench-server [seconds] [connections] [tablets]\n",
                     argv[0]);
        return 2;
    }
    Options o;
    o.server = argv[1];
    if (argc > 2) o.seconds = static_cast<unsigned>(std::stoul(argv[2]));
    if (argc > 3) o.connections = static_cast<unsigned>(std::stoul(argv[3]));
    if (argc > 4) o.tablets = static_cast<unsigned>(std::stoul(argv[4]));
    // Tablets speak from 127.0.0.2 up, wrk from 127.0.1.1 up.
    if (o.tablets < 1 || o.tablets > 250 || o.connections < 1 || o.connections > 250 ||
        o.seconds < 1) {
        std::fprintf(stderr, "signaling_fanout: 1 to 250 tablets and connections, 1 s or more\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "signaling_fanout: %s\n", e.what());
        return 1;
    }
}
