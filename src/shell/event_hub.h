// EventHub: who receives an event. Keeps, per window label, whether its page has finished
// loading, which event names its page listens to, and the events waiting for a page that is
// still loading. No GTK; the shell feeds it page-load changes and carries out the deliveries it
// returns. Main thread only (the shell marshals every emit there first).
//
// Rules: an event goes to every window (or to the one label asked for); a loaded page gets it
// when it listens to that name; a page still loading gets it queued, in emit order, and receives
// the queue when it finishes loading. A reload starts over: the page's listeners are dropped
// (the new page registers its own).
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane::shell {

struct EventDelivery {
  std::string label;
  std::string event;
  std::string payload_json;
};

class EventHub {
 public:
  void add_window(std::string_view label);
  void remove_window(std::string_view label);

  void page_started(std::string_view label);
  // Marks the page loaded and hands back what was queued for it.
  std::vector<EventDelivery> page_finished(std::string_view label);

  void listen(std::string_view label, std::string_view event);
  void unlisten(std::string_view label, std::string_view event);

  // `target` empty: every window. Returns the deliveries to make now; the rest is queued.
  std::vector<EventDelivery> emit(std::optional<std::string_view> target, std::string_view event,
                                  std::string_view payload_json);

  bool is_loaded(std::string_view label) const;
  std::size_t queued(std::string_view label) const;

 private:
  struct Page {
    bool loaded = false;
    std::map<std::string, int, std::less<>> listening;  // event name -> listener count
    std::deque<EventDelivery> pending;
  };
  void route(const std::string& label, Page& page, std::string_view event,
             std::string_view payload, std::vector<EventDelivery>& out);

  std::map<std::string, Page, std::less<>> pages_;
};

}  // namespace mirvane::shell
