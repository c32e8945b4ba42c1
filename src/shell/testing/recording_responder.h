// A Responder that keeps the answer for whoever waits on it: the command runner and the tests.
// Safe from any thread; the first answer wins and later ones are only counted, so a test can
// show that a call was answered exactly once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "shell/invoke.h"

namespace mirvane::shell::testing {

struct Answer {
  bool ok = false;
  std::string text;  // ok: the JSON text of the value; else the error text
};

class RecordingResponder final : public Responder {
 public:
  void resolve(std::string json_text) override { settle(true, std::move(json_text)); }
  void reject(std::string error_text) override { settle(false, std::move(error_text)); }

  std::optional<Answer> answer() const {
    std::lock_guard lk(mu_);
    return answer_;
  }
  int times_answered() const {
    std::lock_guard lk(mu_);
    return count_;
  }
  // The answer, once there or when `until` passes (nullopt).
  std::optional<Answer> wait_until(std::chrono::steady_clock::time_point until) const {
    std::unique_lock lk(mu_);
    cv_.wait_until(lk, until, [&] { return answer_.has_value(); });
    return answer_;
  }

 private:
  void settle(bool ok, std::string text) {
    {
      std::lock_guard lk(mu_);
      ++count_;
      if (answer_) return;
      answer_ = Answer{ok, std::move(text)};
    }
    cv_.notify_all();
  }

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::optional<Answer> answer_;
  int count_ = 0;
};

}  // namespace mirvane::shell::testing
