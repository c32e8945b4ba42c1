/*
 * Each emitted event goes through route(), which either parks it in the page's queue or adds it to
 * the list the caller must deliver. The loaded flag, flipped by page_started and page_finished,
 * makes that choice, and the listener counts decide for a loaded page. All state hangs on pages_,
 * so a label must be added first: for an unknown one the other calls change nothing and return
 * empty, false or 0.
 */
#include "shell/event_hub.h"

namespace mirvane::shell {

// A label already present keeps its page, listeners and queue, since try_emplace leaves an
// existing entry alone.
void EventHub::add_window(std::string_view label) { pages_.try_emplace(std::string(label)); }

void EventHub::remove_window(std::string_view label) {
  if (auto it = pages_.find(label); it != pages_.end()) pages_.erase(it);
}

void EventHub::page_started(std::string_view label) {
  auto it = pages_.find(label);
  if (it == pages_.end()) return;
  it->second.loaded = false;
  // pending stays: events queued before a reload go to the new page.
  it->second.listening.clear();
}

std::vector<EventDelivery> EventHub::page_finished(std::string_view label) {
  std::vector<EventDelivery> out;
  auto it = pages_.find(label);
  if (it == pages_.end()) return out;
  it->second.loaded = true;
  out.assign(std::make_move_iterator(it->second.pending.begin()),
             std::make_move_iterator(it->second.pending.end()));
  it->second.pending.clear();
  return out;
}

void EventHub::listen(std::string_view label, std::string_view event) {
  auto it = pages_.find(label);
  if (it == pages_.end()) return;
  auto [entry, inserted] = it->second.listening.try_emplace(std::string(event), 0);
  ++entry->second;
}

void EventHub::unlisten(std::string_view label, std::string_view event) {
  auto it = pages_.find(label);
  if (it == pages_.end()) return;
  auto entry = it->second.listening.find(event);
  if (entry == it->second.listening.end()) return;
  // The name must go at zero, because route() tests only its presence, not its count.
  if (--entry->second <= 0) it->second.listening.erase(entry);
}

void EventHub::route(const std::string& label, Page& page, std::string_view event,
                     std::string_view payload, std::vector<EventDelivery>& out) {
  EventDelivery d{label, std::string(event), std::string(payload)};
  // Listeners are not consulted while loading, so page_finished hands out queued events whether or
  // not the page listens to them.
  if (!page.loaded) {
    page.pending.push_back(std::move(d));
  } else if (page.listening.find(event) != page.listening.end()) {
    out.push_back(std::move(d));
  }
}

std::vector<EventDelivery> EventHub::emit(std::optional<std::string_view> target,
                                          std::string_view event, std::string_view payload_json) {
  std::vector<EventDelivery> out;
  if (target) {
    if (auto it = pages_.find(*target); it != pages_.end())
      route(it->first, it->second, event, payload_json, out);
    return out;
  }
  for (auto& [label, page] : pages_) route(label, page, event, payload_json, out);
  return out;
}

bool EventHub::is_loaded(std::string_view label) const {
  auto it = pages_.find(label);
  return it != pages_.end() && it->second.loaded;
}

std::size_t EventHub::queued(std::string_view label) const {
  auto it = pages_.find(label);
  return it == pages_.end() ? 0 : it->second.pending.size();
}

}  // namespace mirvane::shell
