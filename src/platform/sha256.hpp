// SHA-256 over data given piece by piece, so a download is hashed while it is written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pos::platform {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view bytes);
    // 64 lower-case hexadecimal digits; ends the computation.
    std::string hex();

  private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

}  // namespace pos::platform
