/*
 * Drives the hub the way a shell would: add a window, report its page loading and finished,
 * register listeners, then emit and compare the returned deliveries. No window or GTK is involved,
 * since the hub only returns what should be sent. The tests cover routing to loaded pages,
 * queueing while a page loads, and listener counts across reload and removal.
 */
#include "shell/event_hub.h"

#include <gtest/gtest.h>

namespace mirvane::shell {
namespace {

// Flattens each delivery to label:event:payload, so one comparison checks content and order
// together.
std::vector<std::string> labels(const std::vector<EventDelivery>& ds) {
  std::vector<std::string> out;
  for (const auto& d : ds) out.push_back(d.label + ":" + d.event + ":" + d.payload_json);
  return out;
}

TEST(EventHub, LoadedListenersGetEventsAndTheEmitterIsIncluded) {
  EventHub hub;
  for (auto l : {"main", "notepad", "palette"}) {
    hub.add_window(l);
    hub.page_started(l);
    hub.page_finished(l);
  }
  hub.listen("main", "config-updated");
  hub.listen("notepad", "config-updated");
  hub.listen("palette", "palettes-updated");
  // main comes before notepad because the hub walks a map sorted by label.
  EXPECT_EQ(labels(hub.emit(std::nullopt, "config-updated", "null")),
            (std::vector<std::string>{"main:config-updated:null", "notepad:config-updated:null"}));
  // Addressed: only that label, and only when it listens.
  EXPECT_EQ(labels(hub.emit("notepad", "config-updated", "1")),
            (std::vector<std::string>{"notepad:config-updated:1"}));
  EXPECT_TRUE(hub.emit("palette", "config-updated", "1").empty());
  EXPECT_TRUE(hub.emit("nobody", "config-updated", "1").empty());
}

TEST(EventHub, EventsForALoadingPageWaitInOrderUntilItHasLoaded) {
  EventHub hub;
  hub.add_window("main");
  hub.page_started("main");
  EXPECT_TRUE(hub.emit(std::nullopt, "a", "1").empty());
  EXPECT_TRUE(hub.emit("main", "b", "2").empty());
  EXPECT_EQ(hub.queued("main"), 2u);
  EXPECT_EQ(labels(hub.page_finished("main")),
            (std::vector<std::string>{"main:a:1", "main:b:2"}));
  EXPECT_EQ(hub.queued("main"), 0u);
  // The first call emptied the queue, so finishing again delivers nothing twice.
  EXPECT_TRUE(hub.page_finished("main").empty());
}

TEST(EventHub, UnlistenCountsListenersAndAReloadDropsThem) {
  EventHub hub;
  hub.add_window("main");
  // page_finished alone is enough to mark a new page loaded.
  hub.page_finished("main");
  hub.listen("main", "x");
  hub.listen("main", "x");
  hub.unlisten("main", "x");
  // Two listens less one unlisten leave a count of 1, so the page still receives the event.
  EXPECT_EQ(hub.emit(std::nullopt, "x", "0").size(), 1u);
  hub.unlisten("main", "x");
  EXPECT_TRUE(hub.emit(std::nullopt, "x", "0").empty());

  hub.listen("main", "y");
  hub.page_started("main");  // reload
  hub.emit(std::nullopt, "y", "0");
  EXPECT_EQ(hub.page_finished("main").size(), 1u);  // the queued one still arrives
  EXPECT_TRUE(hub.emit(std::nullopt, "y", "0").empty());  // but the old listener is gone

  hub.remove_window("main");
  EXPECT_TRUE(hub.emit(std::nullopt, "y", "0").empty());
  EXPECT_EQ(hub.queued("main"), 0u);
}

}  // namespace
}  // namespace mirvane::shell
