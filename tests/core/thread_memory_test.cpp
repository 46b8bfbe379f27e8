/*
 * Checks per-thread memory, thread-exit callbacks and one-time initialisation with real threads.
 * The callbacks append to global logs or raise counters, and the tests compare these with the
 * order or number they expect. Clean-up may still be pending when join returns, so its results are
 * polled through Eventually. The ThreadMemory tests need to run in the order written, because the
 * first one makes the registrations whose offsets and total size the later ones use.
 */
#include "core/thread_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Waits, bounded, for a condition another thread makes true.
template <typename F>
bool Eventually(F done) {
  // 2000 tries 5 ms apart give about ten seconds; the call after the loop catches a condition that
  // came true during the last sleep.
  for (int i = 0; i < 2000; i++) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Guards both logs and g_zero_at_init, which callbacks change from whichever thread runs them. It
// is not recursive: a test must release it before calling Eventually with a condition that locks
// it.
std::mutex g_log_lock;
std::vector<int> g_init_log, g_end_log;
int32_t g_offsets[3];
bool g_zero_at_init = true;

// The callback is told only the record's address, so each registration gets its own K to be
// recognised by in the log.
template <int K>
void InitRecord(void* record) {
  std::lock_guard<std::mutex> guard(g_log_lock);
  auto* bytes = static_cast<unsigned char*>(record);
  // Four bytes fit even the smallest record registered with this, 5 bytes long. Nothing sets the
  // flag back to true, so one non-zero byte in any record is remembered until it is checked.
  for (int i = 0; i < 4; i++) g_zero_at_init &= bytes[i] == 0;
  g_init_log.push_back(K);
}

template <int K>
void EndRecord(void*) {
  std::lock_guard<std::mutex> guard(g_log_lock);
  g_end_log.push_back(K);
}

// Runs first in this executable: nothing else registers per-thread memory.
TEST(ThreadMemory, RegistrationsTakeRoundedOffsets) {
  // Sizes round up to a multiple of 4: 5 takes 8 bytes, 16 takes 16 and 10 takes 12. The offsets
  // are therefore 0, 8 and 24, and the total is 36.
  g_offsets[0] = ThreadMemoryRegister(5, InitRecord<1>, EndRecord<1>);
  g_offsets[1] = ThreadMemoryRegister(16, InitRecord<2>, EndRecord<2>);
  g_offsets[2] = ThreadMemoryRegister(10, InitRecord<3>, EndRecord<3>);
  EXPECT_EQ(g_offsets[0], 0);
  EXPECT_EQ(g_offsets[1], 8);
  EXPECT_EQ(g_offsets[2], 24);
  EXPECT_EQ(ThreadMemoryTotalSize(), 36);
  // The registering thread's record is initialised at registration.
  EXPECT_EQ(g_init_log, (std::vector<int>{1, 2, 3}));
  // The main thread keeps one block: records are reached by offset.
  auto* first = static_cast<char*>(ThreadMemoryGet(0));
  EXPECT_EQ(static_cast<char*>(ThreadMemoryGet(24)), first + 24);
  // Another thread cannot add a record: the registering thread's block
  // would not grow to hold it.
  int32_t other = 0;
  // 0 is a valid offset, so a refusal has to come back as -1. It also reserves nothing: the total
  // stays 36.
  std::thread([&] { other = ThreadMemoryRegister(4, nullptr, nullptr); }).join();
  EXPECT_EQ(other, -1);
  EXPECT_EQ(ThreadMemoryTotalSize(), 36);
}

TEST(ThreadMemory, SecondThreadGetsItsOwnInitialisedBlockAndReleasesIt) {
  g_init_log.clear();
  g_end_log.clear();
  void* main_record = ThreadMemoryGet(g_offsets[1]);
  void* thread_record = nullptr;
  std::thread t([&] {
    // Asking for one record initialises all three. The log shows them newest first, 3, 2, 1,
    // whereas registration initialised them as 1, 2, 3.
    thread_record = ThreadMemoryGet(g_offsets[1]);
    static_cast<char*>(thread_record)[15] = 1;  // the whole record is usable
  });
  t.join();
  EXPECT_NE(thread_record, main_record);
  {
    std::lock_guard<std::mutex> guard(g_log_lock);
    EXPECT_EQ(g_init_log, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(g_zero_at_init);
  }
  // Each try takes the lock and drops it again, which lets the end callbacks write their entries
  // between tries.
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> guard(g_log_lock);
    return g_end_log.size() == 3;
  }));
  std::lock_guard<std::mutex> guard(g_log_lock);
  EXPECT_EQ(g_end_log, (std::vector<int>{3, 2, 1}));
}

// A thread's block has the size of the moment it was made: a registration
// after that fails, and the thread's records stay within its block.
TEST(ThreadMemory, RegistrationAfterAnotherThreadHasItsBlockFails) {
  std::mutex m;
  std::condition_variable cv;
  bool has_block = false, registered = false;
  int32_t late = 0;
  std::thread t([&] {
    ThreadMemoryGet(g_offsets[0]);
    std::unique_lock<std::mutex> lock(m);
    has_block = true;
    cv.notify_all();
    cv.wait(lock, [&] { return registered; });
    // Runs only if the registration was accepted. It would then write the last byte of a 4-byte
    // record that this thread's earlier block was not sized for.
    if (late >= 0) static_cast<char*>(ThreadMemoryGet(late))[3] = 1;
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return has_block; });
    late = ThreadMemoryRegister(4, nullptr, nullptr);
    registered = true;
    cv.notify_all();
  }
  t.join();
  EXPECT_EQ(late, -1);
  EXPECT_EQ(ThreadMemoryTotalSize(), 36);
}

std::mutex g_exit_lock;
std::vector<intptr_t> g_exit_log;

// The pointer carries a small number to log and is never dereferenced.
void LogExit(void* data) {
  std::lock_guard<std::mutex> guard(g_exit_lock);
  g_exit_log.push_back(reinterpret_cast<intptr_t>(data));
}

TEST(ThreadExit, CallbacksRunNewestFirstAfterTheThreadEnds) {
  // Threads of earlier tests may still be watched. Their watchdogs must be gone first, or the
  // count of 1 below could include them.
  ASSERT_TRUE(Eventually([] { return ThreadExitWatchdogCount() == 0; }));
  g_exit_log.clear();
  std::mutex m;
  std::condition_variable cv;
  bool go = false, registered = false;
  std::thread t([&] {
    ThreadExitCallbackRegister(LogExit, reinterpret_cast<void*>(1));
    ThreadExitCallbackRegister(LogExit, reinterpret_cast<void*>(2));
    std::unique_lock<std::mutex> lock(m);
    registered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return registered; });
    EXPECT_EQ(ThreadExitWatchdogCount(), 1);
    std::lock_guard<std::mutex> guard(g_exit_lock);
    EXPECT_TRUE(g_exit_log.empty());  // nothing runs while the thread lives
    go = true;
    cv.notify_all();
  }
  t.join();
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> guard(g_exit_lock);
    return g_exit_log.size() == 2;
  }));
  EXPECT_EQ(g_exit_log, (std::vector<intptr_t>{2, 1}));
  EXPECT_TRUE(Eventually([] { return ThreadExitWatchdogCount() == 0; }));
}

std::atomic<int> g_exit_count{0};
void CountExit(void*) { g_exit_count++; }

TEST(ThreadExit, MoreThanOneWatchdogsWorthOfThreads) {
  ASSERT_TRUE(Eventually([] { return ThreadExitWatchdogCount() == 0; }));
  constexpr int kThreads = 70;
  g_exit_count = 0;
  std::mutex m;
  std::condition_variable cv;
  int registered = 0;
  bool go = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&] {
      // Registering before the counter goes up means that 70 counted threads are 70 callbacks in
      // place. All of them then wait, so they are alive together when the watchdogs are counted:
      // 62 on one and 8 on a second.
      ThreadExitCallbackRegister(CountExit, nullptr);
      std::unique_lock<std::mutex> lock(m);
      registered++;
      cv.notify_all();
      cv.wait(lock, [&] { return go; });
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return registered == kThreads; });
    // 62 threads per watchdog.
    EXPECT_EQ(ThreadExitWatchdogCount(), 2);
    EXPECT_EQ(g_exit_count.load(), 0);
    go = true;
    cv.notify_all();
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(Eventually([] { return g_exit_count.load() == kThreads; }));
  EXPECT_TRUE(Eventually([] { return ThreadExitWatchdogCount() == 0; }));
  // Read again after the watchdogs have gone, since a callback run twice could push the count past
  // 70 after the first match.
  EXPECT_EQ(g_exit_count.load(), kThreads);
}

std::atomic<int> g_once_runs{0};
void CountRun() {
  // The sleep keeps the initialiser running while other threads reach CallOnce. The count rises
  // only afterwards, so a caller let through early would read 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g_once_runs++;
}

TEST(CallOnceTest, RunsTheInitialiserOnceEvenUnderContention) {
  int32_t guard = 0;
  CallOnce(&guard, CountRun);
  CallOnce(&guard, CountRun);
  EXPECT_EQ(g_once_runs.load(), 1);

  int32_t shared_guard = 0;
  g_once_runs = 0;
  std::atomic<int> finished_after_init{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&] {
      CallOnce(&shared_guard, CountRun);
      // Nobody returns before the initialiser has finished.
      if (g_once_runs.load() == 1) finished_after_init++;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_once_runs.load(), 1);
  EXPECT_EQ(finished_after_init.load(), 8);
}

}  // namespace
