#include "common/thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace mirvane {

namespace {

constexpr std::size_t kNameMax = 15;

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* p) {
  std::unique_ptr<Start> start(static_cast<Start*>(p));
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

// Creates the thread; on success `thread` holds it.
Result<void> create(const ThreadOptions& options, std::function<void()> body, pthread_t& thread) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return make_error(std::strerror(e));
  if (options.stack_bytes != 0) {
    if (int e = pthread_attr_setstacksize(&attr, options.stack_bytes); e != 0) {
      pthread_attr_destroy(&attr);
      return make_error(std::strerror(e));
    }
  }
  auto* start = new Start{std::string(options.name.substr(0, kNameMax)), std::move(body)};
  const int e = pthread_create(&thread, &attr, &thread_main, start);
  pthread_attr_destroy(&attr);
  if (e != 0) {
    delete start;
    return make_error(std::strerror(e));
  }
  return {};
}

}  // namespace

Result<void> start_detached_thread(const ThreadOptions& options, std::function<void()> body) {
  pthread_t thread;
  if (auto made = create(options, std::move(body), thread); !made) return made;
  pthread_detach(thread);
  return {};
}

Result<void> run_on_thread(const ThreadOptions& options, std::function<void()> body) {
  pthread_t thread;
  if (auto made = create(options, std::move(body), thread); !made) return made;
  pthread_join(thread, nullptr);
  return {};
}

void stop_at_startup(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(kStartupFailure);
}

void end_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace mirvane
