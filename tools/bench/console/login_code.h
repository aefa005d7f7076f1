// The code in the address the console prints: it lets one browser in, once. Its visit sets the
// token's cookie and sends the browser on to "/", so what stays in the browser's history is a
// code that no longer opens anything.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace fee_bench::console {

class LoginCode {
  public:
    LoginCode() = default;  // no code: nothing lets in
    explicit LoginCode(std::string code) : code_(std::move(code)) {}

    // True for the code, the first time it is offered; it is spent then. Compared in time
    // that does not depend on where the texts differ.
    bool spend(std::string_view offered);

  private:
    std::mutex mutex_;
    std::string code_;  // empty once spent
};

}  // namespace fee_bench::console
