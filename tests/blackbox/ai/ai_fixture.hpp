// The fixture of the AI black-box tests: a fresh seeded store, the fake AI service as the
// maker's service (HARLUN_MAKER_SERVICE_URL), AI switched on, and the harness binary run over
// that store with its answers and its standard error read back.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "fake_ai.hpp"
#include "test_store.hpp"

namespace pos::test {

struct HarnessRun {
    std::vector<Json> answers;  // {"ok": value} or {"err": text}, one per call
    std::string err;            // standard error
};

using Calls = std::vector<std::pair<std::string, Json>>;

class AiFixture : public StoreFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the calls through `pos-harness lines` in one process.
    HarnessRun harness(const Calls& calls);
    // One call; its answer.
    Json harness1(const std::string& name, const Json& args = Json::object());
    void set_setting(const std::string& key, const std::string& value);
    // The requests the client traced: method, url, timeout_ms.
    Json traces() const;

    std::unique_ptr<FakeAi> fake_;

  private:
    std::filesystem::path trace_;
};

// The text of the ok member, or the error text, for compact assertions.
std::string err_of(const Json& answer);

}  // namespace pos::test
