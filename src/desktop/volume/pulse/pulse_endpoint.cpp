#include "desktop/volume/pulse/pulse_endpoint.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace mirvane::desktop::volume {
namespace {

// One pending answer. libpulse calls back on its loop thread with the loop lock held; the caller
// waits on a plain condition variable so the wait can end at a deadline, which
// pa_threaded_mainloop_wait cannot.
struct Pending {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool ok = false;

  void finish(bool success) {
    std::lock_guard lock(m);
    done = true;
    ok = success;
    cv.notify_all();
  }
  // True when the answer came within `bound`.
  bool wait(std::chrono::milliseconds bound) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, bound, [&] { return done; }) && ok;
  }
};

class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }

  bool connect(std::chrono::milliseconds bound) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Mirvane");
    if (!context_) return false;
    Pending pending;
    pa_context_set_state_callback(context_, &Connection::on_state, &pending);
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    bool started;
    {
      LoopLock lock(loop_);
      started = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    const bool ready = started && pending.wait(bound);
    LoopLock lock(loop_);
    // `pending` lives on this stack frame only.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    return ready && pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

  // Runs one operation started by `start` (under the loop lock) and waits for its answer.
  // The operation is cancelled when the bound runs out, so its callback never sees a stale
  // `pending`.
  // An answer that does not come in time leaves the connection counted as gone: a server that
  // stalls once is not trusted with the next call.
  template <typename Start>
  bool run(std::chrono::milliseconds bound, Pending& pending, Start start) {
    pa_operation* op;
    {
      LoopLock lock(loop_);
      op = start(context_);
    }
    if (!op) return false;
    const bool answered = pending.wait(bound);
    LoopLock lock(loop_);
    if (!answered && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      pa_operation_cancel(op);
      stalled_ = true;
    }
    pa_operation_unref(op);
    return answered;
  }

  // Whether the connection stands: ready, and no answer ever ran out of time on it.
  bool standing() {
    LoopLock lock(loop_);
    return !stalled_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

 private:
  static void on_state(pa_context* c, void* userdata) {
    auto* pending = static_cast<Pending*>(userdata);
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY: pending->finish(true); break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED: pending->finish(false); break;
      default: break;
    }
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool stalled_ = false;  // under the loop lock
};

struct SinkAnswer : Pending {
  bool found = false;
  std::uint32_t index = PA_INVALID_INDEX;
  pa_cvolume volume{};
};

void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* answer = static_cast<SinkAnswer*>(userdata);
  if (info) {
    std::lock_guard lock(answer->m);
    answer->found = true;
    answer->index = info->index;
    answer->volume = info->volume;
    return;
  }
  // eol > 0 ends the list; eol < 0 is an error such as "no such entity".
  bool found;
  {
    std::lock_guard lock(answer->m);
    found = answer->found;
  }
  answer->finish(eol > 0 && found);
}

class PulseDefaultSinkEndpoint final : public VolumeEndpoint {
 public:
  PulseDefaultSinkEndpoint(std::unique_ptr<Connection> connection, std::chrono::milliseconds bound)
      : connection_(std::move(connection)), bound_(bound) {}

  std::optional<float> level() override {
    const auto sink = read_default_sink();
    if (!sink) return std::nullopt;
    const float level =
        static_cast<float>(pa_cvolume_max(&sink->volume)) / static_cast<float>(PA_VOLUME_NORM);
    return std::min(level, 1.0f);
  }

  bool set_level(float scalar) override {
    const auto sink = read_default_sink();
    if (!sink) return false;
    const float clamped = std::clamp(scalar, 0.0f, 1.0f);
    const auto target =
        static_cast<pa_volume_t>(std::lround(clamped * static_cast<float>(PA_VOLUME_NORM)));
    // Scales the loudest channel to the target and the others in proportion; a silent sink gets
    // every channel set to it. By the index just read, so the channels are that sink's even if
    // the default changes in between.
    pa_cvolume cv = sink->volume;
    pa_cvolume_scale(&cv, target);
    Pending pending;
    const std::uint32_t index = sink->index;
    return connection_->run(bound_, pending, [&](pa_context* c) {
      return pa_context_set_sink_volume_by_index(
          c, index, &cv,
          [](pa_context*, int success, void* userdata) {
            static_cast<Pending*>(userdata)->finish(success != 0);
          },
          &pending);
    });
  }

  bool connected() override { return connection_->standing(); }

 private:
  struct Sink {
    std::uint32_t index;
    pa_cvolume volume;
  };

  std::optional<Sink> read_default_sink() {
    SinkAnswer answer;
    const bool ok = connection_->run(bound_, answer, [&](pa_context* c) {
      return pa_context_get_sink_info_by_name(c, "@DEFAULT_SINK@", &on_sink_info, &answer);
    });
    if (!ok || !pa_cvolume_valid(&answer.volume)) return std::nullopt;
    return Sink{answer.index, answer.volume};
  }

  std::unique_ptr<Connection> connection_;
  std::chrono::milliseconds bound_;
};

}  // namespace

std::unique_ptr<VolumeEndpoint> open_pulse_endpoint(std::chrono::milliseconds bound) {
  auto connection = std::make_unique<Connection>();
  if (!connection->connect(bound)) return nullptr;
  return std::make_unique<PulseDefaultSinkEndpoint>(std::move(connection), bound);
}

}  // namespace mirvane::desktop::volume
