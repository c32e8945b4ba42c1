// The remote commands against a small HTTP server on 127.0.0.1 (plain http: the client code is
// the same for https). Short time-outs keep the stalled cases quick.
#include "commands/remote/remote.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace mirvane::commands::remote {
namespace {
using namespace std::chrono_literals;

// Where the server falls silent: before the first response byte, or after the headers and the
// scripted body, with more bytes announced than sent.
enum class Stall { none, before_headers, after_headers };

struct Script {
  int status = 200;
  std::string body;
  Stall stall = Stall::none;
};

// The latest complete request, written by the server thread and read by the test through seen().
struct SeenRequest {
  std::string head;  // request line and headers
  std::string body;
};

// Answers every connection with the script, one connection at a time. A stalled answer keeps
// the connection open, sending nothing more, until the client gives up and closes it.
class TestServer {
 public:
  explicit TestServer(Script script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the system for a free one, which getsockname reports below, so tests
    // never compete for a fixed number.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket already listens and port_ is set. A client that connects
    // before the thread accepts simply waits in the backlog.
    thread_ = std::thread([this] { serve(); });
  }
  ~TestServer() {
    // The waiting loops notice the flag within one 20 ms poll. The join comes before the close so
    // that the thread never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Returns a copy made under the lock, so the caller can inspect it while the server goes on.
  SeenRequest seen() {
    std::lock_guard l(m_);
    return seen_;
  }

 private:
  // Waits in 20 ms slices so that stop_ can end it. A peer that hung up also counts as readable;
  // the recv that follows then returns 0 or less.
  bool wait_readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  void send_all(int fd, std::string_view s) {
    while (!s.empty()) {
      // send may take just part of the text, hence the loop. MSG_NOSIGNAL turns a client that has
      // gone into an error return instead of a SIGPIPE that would end the test program.
      const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Discards whatever still arrives and returns when the client closes, the read fails or the
  // server is stopped.
  void hold_until_closed(int fd) {
    char c;
    while (wait_readable(fd) && ::recv(fd, &c, 1, 0) > 0) {
    }
  }
  void serve() {
    while (wait_readable(listen_fd_)) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      handle(fd);
      ::close(fd);
    }
  }
  // Reads one whole request, records it, then answers as scripted. A client that leaves early, or
  // a stop, ends it with nothing recorded.
  void handle(int fd) {
    std::string in;
    char buf[4096];
    std::size_t head_end;
    // The head may be split over several reads, so the whole buffer is searched again after each
    // one.
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      if (!wait_readable(fd)) return;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t length = 0;
    // Matches the exact spelling libcurl sends, and only inside the head, so the same words in a
    // body do not count. The 16 skips the header name, colon and space; with no such header the
    // length stays 0.
    if (auto at = in.find("Content-Length: "); at != std::string::npos && at < head_end) {
      length = std::stoul(in.substr(at + 16));
    }
    // The 4 is the blank-line sequence: a head ending at 100 with a 50-byte body needs 154 bytes
    // in all.
    while (in.size() < head_end + 4 + length) {
      if (!wait_readable(fd)) return;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard l(m_);
      // Recorded before the answer goes out, so a client that has its reply can rely on seen().
      // The + 2 keeps the last header's line end, which lets a test search for a full line between
      // two line ends wherever it stands.
      seen_ = {in.substr(0, head_end + 2), in.substr(head_end + 4, length)};
    }
    if (script_.stall == Stall::before_headers) return hold_until_closed(fd);
    std::string head = "HTTP/1.1 " + std::to_string(script_.status) + " X\r\nConnection: close\r\n";
    // A 204 response carries no body, so no length is announced for it.
    if (script_.status != 204) {
      // The 100 extra bytes never come, so the client waits on: the 11-byte {"ok":true} is
      // announced as 111.
      const std::size_t announced = script_.body.size() + (script_.stall == Stall::after_headers ? 100 : 0);
      head += "Content-Length: " + std::to_string(announced) + "\r\n";
    }
    send_all(fd, head + "\r\n" + script_.body);
    if (script_.stall == Stall::after_headers) hold_until_closed(fd);
  }

  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  // Assigned in the constructor's body, when every member already exists, so the thread may use m_
  // and seen_ although they are declared below.
  std::thread thread_;
  std::mutex m_;
  SeenRequest seen_;
};

enum class Command { update, support, feedback };

// What a command answered, as one comparable text: "ok " + the reply, or "error " + the text.
std::string outcome(Command c, const std::string& url, std::chrono::milliseconds timeout) {
  switch (c) {
    case Command::update: {
      auto r = check_for_update_within(url, timeout);
      return r ? "ok " + records::reply_update_info(*r) : "error " + r.error();
    }
    case Command::support: {
      auto r = fetch_support_state_within(url, timeout);
      return r ? "ok " + records::reply_support_state(*r) : "error " + r.error();
    }
    case Command::feedback: {
      // FeedbackPostsTheCompactPayloadAndNothingOfItsOwn expects exactly these values in the
      // posted JSON, so change both together.
      records::FeedbackPayload p{"Ana", "", "ana@example.org", "hola", "1.3.0", "es"};
      auto r = submit_feedback_to(url, p, timeout);
      return r ? "ok " + *r : "error " + r.error();
    }
  }
  return {};
}

TEST(Remote, AnswersEachResponseAsTheServiceMeansIt) {
  const std::string update_doc =
      R"({"version":"1.4.0","downloadUrl":"https://d.example/x","releaseNotes":"n","extra":1})";
  const std::string update_reply =
      R"(ok {"version":"1.4.0","downloadUrl":"https://d.example/x","releaseNotes":"n"})";
  const struct {
    const char* what;
    Command command;
    Script script;
    std::string want;
    // Set where the text ends in a cause worded by libcurl or the parser; the test then checks the
    // fixed prefix and that some cause follows it.
    bool prefix_only = false;
  } cases[] = {
      {"update with 404 but a valid body", Command::update, {404, update_doc}, update_reply},
      {"update as an HTML page", Command::update, {200, "<html>oops</html>"}, "error Parse error: ", true},
      {"update whose headers never come", Command::update, {200, update_doc, Stall::before_headers},
       "error Network error: ", true},
      {"update whose body stalls", Command::update, {200, update_doc, Stall::after_headers},
       "error Parse error: ", true},
      {"support 500 with an empty object", Command::support, {500, "{}"},
       R"(ok {"raised":0.0,"goal":0.0,"donors":[],"note":"","updatedAt":"","texts":{}})"},
      {"support as an HTML page", Command::support, {200, "<html/>"}, "error parse"},
      {"support whose headers never come", Command::support, {200, "{}", Stall::before_headers},
       "error network"},
      {"feedback with the marker alone", Command::feedback, {200, R"({"ok":true})"}, "ok ok"},
      {"feedback with the marker among others", Command::feedback, {200, R"({"ok":true,"id":7})"}, "ok ok"},
      {"feedback with a space after the colon", Command::feedback, {200, R"({"ok": true})"}, "error server"},
      {"feedback refused", Command::feedback, {200, R"({"ok":false})"}, "error server"},
      {"feedback 201", Command::feedback, {201, R"({"ok":true})"}, "error server"},
      {"feedback 204", Command::feedback, {204, ""}, "error server"},
      {"feedback 400", Command::feedback, {400, R"({"ok":true})"}, "error fields"},
      {"feedback 429", Command::feedback, {429, ""}, "error rate"},
      {"feedback 500", Command::feedback, {500, ""}, "error server"},
      {"feedback whose headers never come", Command::feedback, {200, "", Stall::before_headers},
       "error network"},
      {"feedback whose body stalls", Command::feedback, {200, R"({"ok":true})", Stall::after_headers},
       "error server"},
  };
  for (const auto& c : cases) {
    // A fresh server for each row, stopped at the end of the pass, so no script or recorded
    // request carries over.
    TestServer server(c.script);
    // The 400 ms bounds each wait separately; a stalled row runs out one of them.
    const std::string got = outcome(c.command, server.url(), 400ms);
    if (c.prefix_only) {
      EXPECT_TRUE(got.starts_with(c.want) && got.size() > c.want.size()) << c.what << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

TEST(Remote, AnUnparsableAddressIsANetworkFailure) {
  const std::string update = outcome(Command::update, "not a url", 400ms);
  // 21 is the length of "error Network error: ", so a longer text proves that a cause was added.
  EXPECT_TRUE(update.starts_with("error Network error: ") && update.size() > 21) << update;
  EXPECT_EQ(outcome(Command::support, "ht!tp://", 400ms), "error network");
  // http_send allows http and https alone, so this fails before any local file is opened.
  EXPECT_EQ(outcome(Command::support, "file:///etc/passwd", 400ms), "error network");
}

TEST(Remote, FeedbackPostsTheCompactPayloadAndNothingOfItsOwn) {
  TestServer server({200, R"({"ok":true})"});
  // An assertion that stops the test, since without a completed exchange the recorded request
  // would mean nothing. The longer time-out leaves room for a slow machine, as no stall is
  // expected.
  ASSERT_EQ(outcome(Command::feedback, server.url(), 2000ms), "ok ok");
  const SeenRequest seen = server.seen();
  EXPECT_TRUE(seen.head.starts_with("POST / HTTP/1.1\r\n")) << seen.head;
  EXPECT_NE(seen.head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << seen.head;
  EXPECT_EQ(seen.head.find("User-Agent"), std::string::npos) << seen.head;
  // The empty "Expect:" entry in http_send removes the header.
  EXPECT_EQ(seen.head.find("Expect"), std::string::npos) << seen.head;
  EXPECT_EQ(seen.body,
            R"({"name":"Ana","lastname":"","email":"ana@example.org","message":"hola",)"
            R"("appVersion":"1.3.0","language":"es"})");
}

TEST(Remote, TheDefaultFeedbackEndpointCanNeverResolve) {
  const std::string_view endpoint = feedback_endpoint();
  // A packaged build posts over https; the test build (scripts/test.sh) uses plain http under
  // .invalid, so that an end-to-end test can stand in for the service as the http proxy.
  const bool test_address = endpoint == "http://feedback.mirvane.invalid/";
  EXPECT_TRUE(endpoint.starts_with("https://") || test_address) << endpoint;
  // The exchange is tried only for the reserved addresses, so testing a build with a real endpoint
  // posts nothing to it.
  if (endpoint == "https://feedback.mirvane.invalid/" || test_address) {
    EXPECT_EQ(outcome(Command::feedback, std::string(endpoint), 2000ms), "error network");
  }
}

}  // namespace
}  // namespace mirvane::commands::remote
