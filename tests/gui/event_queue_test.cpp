// The per-thread event queue: order, repeat dropping, purging and window removal.
#include "gui/event_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

namespace {

using Event = std::tuple<int32_t, intptr_t, intptr_t, int32_t>;  // code, object, window, type

std::vector<Event> Drain() {
  std::vector<Event> events;
  intptr_t object, window;
  int32_t type;
  while (int32_t code = EventQueuePop(&object, &window, &type)) events.emplace_back(code, object, window, type);
  return events;
}

void Push(const std::vector<Event>& events) {
  for (auto [code, object, window, type] : events) EventQueuePush(code, object, window, type);
}

class EventQueueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { EventQueueInit(); }
  void SetUp() override { Drain(); }
};

TEST_F(EventQueueTest, ReturnsEventsOldestFirstAndZeroWhenEmpty) {
  Push({{16, 1, 1, 0}, {13100, 2, 1, 0}, {13100, 2, 1, 1}, {5, 0, 1, 0}});
  EXPECT_EQ(Drain(), (std::vector<Event>{{16, 1, 1, 0}, {13100, 2, 1, 0}, {13100, 2, 1, 1}, {5, 0, 1, 0}}));
  intptr_t object = 77, window = 78;
  int32_t type = 79;
  EXPECT_EQ(EventQueuePop(&object, &window, &type), 0);
  EXPECT_EQ(object, 77);
  EXPECT_EQ(window, 78);
  EXPECT_EQ(type, 79);
  EXPECT_EQ(EventQueuePop(nullptr, nullptr, nullptr), 0);
  // Code 0 means "empty" to Pop: such an event is not queued, so it cannot
  // hide the events behind it.
  Push({{0, 9, 9, 9}, {16, 1, 1, 0}, {0, 9, 9, 9}, {3, 2, 1, 0}});
  EXPECT_EQ(Drain(), (std::vector<Event>{{16, 1, 1, 0}, {3, 2, 1, 0}}));
}

TEST_F(EventQueueTest, DropsOnlyARepeatOfTheNewestEvent) {
  Push({{15, 0, 1, 0}, {15, 0, 1, 0}, {15, 0, 1, 0}});
  EXPECT_EQ(Drain(), (std::vector<Event>{{15, 0, 1, 0}}));
  // Something else in between, or any differing field, keeps the repeat.
  Push({{15, 0, 1, 0}, {3, 1, 1, 0}, {15, 0, 1, 0}, {15, 0, 2, 0}, {15, 1, 2, 0}, {15, 1, 2, 7}, {16, 1, 2, 7}});
  EXPECT_EQ(
      Drain(),
      (std::vector<Event>{
          {15, 0, 1, 0}, {3, 1, 1, 0}, {15, 0, 1, 0}, {15, 0, 2, 0}, {15, 1, 2, 0}, {15, 1, 2, 7}, {16, 1, 2, 7}}));
  // Once the queue is empty, the same event is queued again.
  Push({{15, 0, 1, 0}});
  Drain();
  Push({{15, 0, 1, 0}});
  EXPECT_EQ(Drain(), (std::vector<Event>{{15, 0, 1, 0}}));
}

TEST_F(EventQueueTest, PurgeRemovesMatchingEventsAndKeepsTheOthersInOrder) {
  const std::vector<Event> queued = {{13100, 1, 1, 0x300}, {13100, 2, 1, 0}, {5, 0, 1, 0},
                                     {13100, 1, 1, 1},     {13100, 1, 2, 1}, {16, 1, 1, 0}};
  struct Case {
    Event pattern;
    std::vector<Event> left;
  } cases[] = {
      // A destroyed gadget: its 13100 events in every window.
      {{13100, 1, -1, -1}, {{13100, 2, 1, 0}, {5, 0, 1, 0}, {16, 1, 1, 0}}},
      {{13100, -1, 2, -1}, {{13100, 1, 1, 0x300}, {13100, 2, 1, 0}, {5, 0, 1, 0}, {13100, 1, 1, 1}, {16, 1, 1, 0}}},
      {{-1, -1, -1, 1}, {{13100, 1, 1, 0x300}, {13100, 2, 1, 0}, {5, 0, 1, 0}, {16, 1, 1, 0}}},
      {{-1, -1, -1, -1}, {}},
      {{13101, -1, -1, -1}, queued},
      // The newest event goes: the next push must still append after the new tail.
      {{16, 1, 1, 0}, {{13100, 1, 1, 0x300}, {13100, 2, 1, 0}, {5, 0, 1, 0}, {13100, 1, 1, 1}, {13100, 1, 2, 1}}},
  };
  for (const Case& c : cases) {
    Push(queued);
    auto [code, object, window, type] = c.pattern;
    EventQueuePurge(code, object, window, type);
    EventQueuePush(3, 9, 9, 0);
    std::vector<Event> expected = c.left;
    expected.emplace_back(3, 9, 9, 0);
    EXPECT_EQ(Drain(), expected) << "pattern " << code << ", " << object << ", " << window << ", " << type;
  }
}

TEST_F(EventQueueTest, RemoveWindowDropsAllEventsOfThatWindowOnly) {
  Push({{3, 1, 1, 0}, {3, 2, 2, 0}, {13100, 5, 1, 0}, {16, 2, 2, 0}, {15, 0, 1, 0}});
  EventQueueRemoveWindow(1);
  EventQueuePush(15, 0, 1, 0);  // the tail moved to window 2's close event
  EXPECT_EQ(Drain(), (std::vector<Event>{{3, 2, 2, 0}, {16, 2, 2, 0}, {15, 0, 1, 0}}));
  EventQueueRemoveWindow(7);
  EXPECT_EQ(Drain(), std::vector<Event>{});
}

TEST_F(EventQueueTest, ManyEventsComeBackThroughGrowingAndShrinkingChunks) {
  for (int round = 0; round < 3; round++) {
    for (int32_t i = 1; i <= 3000; i++) EventQueuePush(13100, i, 1, round);
    // Purging every other event frees slots in the middle of chunks.
    for (int32_t i = 2; i <= 3000; i += 2) EventQueuePurge(13100, i, -1, -1);
    std::vector<Event> events = Drain();
    ASSERT_EQ(events.size(), 1500u);
    for (size_t k = 0; k < events.size(); k++) EXPECT_EQ(std::get<1>(events[k]), static_cast<intptr_t>(2 * k + 1));
  }
}

TEST_F(EventQueueTest, EachThreadHasItsOwnQueue) {
  EventQueuePush(16, 1, 1, 0);
  std::vector<Event> other;
  std::thread([&] {
    EventQueuePush(3, 4, 4, 0);
    other = Drain();
  }).join();
  EXPECT_EQ(other, (std::vector<Event>{{3, 4, 4, 0}}));
  EXPECT_EQ(Drain(), (std::vector<Event>{{16, 1, 1, 0}}));
}

}  // namespace
