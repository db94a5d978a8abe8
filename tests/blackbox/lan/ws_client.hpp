// A WebSocket client for the black-box tests (Beast's, kept inside its .cpp file).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pos::test {

class WsClient {
  public:
    // Connects to 127.0.0.1:port and asks for the upgrade of target; status is 101 on
    // success, else the refusal's status with its body. `from`: the loopback address to speak
    // from ("127.0.0.7"), empty for 127.0.0.1; `host`: the Host the request names.
    WsClient(std::uint16_t port, const std::string& target, const std::string& from = "",
             const std::string& host = "127.0.0.1");
    ~WsClient();
    int status() const;
    const std::string& refusal_body() const;

    // The next text message; none when the connection ends (or nothing comes within 5 s).
    std::optional<std::string> read();
    // Reads until the server ends the connection; false when it stays open for 5 s.
    bool ends();
    // The code of the server's close frame once the connection has ended (1000 normal, 1008
    // policy); 0 when none came.
    int close_code() const;
    void send(const std::string& text);
    void close();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pos::test
