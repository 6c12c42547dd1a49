// SPDX-License-Identifier: Apache-2.0
// The worker thread the copies hand their writes to: jobs in order, failures told to the
// waits they concern and no others, no signal taken, and no thread where there is one CPU.
#include "pc/worker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

int cpus_allowed() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The calling thread on one CPU while it lives.
class OneCpu {
 public:
  OneCpu() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCpu() { sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};

struct Seen {
  std::vector<int> order;
  std::thread::id where;
  bool signals_blocked = false;
};

// Three jobs that note their order, their thread and its signal mask; the second one slow,
// so that a caller that did not wait would find it undone.
void post_three(pc::Worker& w, Seen* seen) {
  for (int i = 0; i < 3; ++i) {
    w.post([seen, i] {
      if (i == 1) usleep(20000);
      seen->order.push_back(i);
      seen->where = std::this_thread::get_id();
      sigset_t mask;
      pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      seen->signals_blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
      return 0;
    });
  }
}

TEST(Worker, JobsRunInOrderOnAThreadThatTakesNoSignal) {
  if (cpus_allowed() < 2) GTEST_SKIP() << "one CPU: no thread is started";
  pc::Worker w;
  Seen seen;
  post_three(w, &seen);
  EXPECT_TRUE(w.wait_all());
  EXPECT_EQ(seen.order, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(seen.where, std::this_thread::get_id());
  EXPECT_TRUE(seen.signals_blocked);
}

TEST(Worker, OnOneCpuEachJobIsDoneAsItIsHandedOver) {
  OneCpu pinned;
  pc::Worker w;
  Seen seen;
  post_three(w, &seen);
  // Done already, before any wait.
  EXPECT_EQ(seen.order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(seen.where, std::this_thread::get_id());
  EXPECT_TRUE(w.wait_all());
}

TEST(Worker, TheEndWaitsForEveryJobHandedOver) {
  std::atomic<int> done{0};
  {
    pc::Worker w;
    for (int i = 0; i < 5; ++i)
      w.post([&done] {
        usleep(5000);
        ++done;
        return 0;
      });
  }
  EXPECT_EQ(done.load(), 5);
}

// A failure is told to the waits for it and for later jobs, never to a wait for an earlier
// one (however far the thread has got), and the jobs after it are not done. Both with a
// thread and without.
TEST(Worker, AFailureIsToldFromItsOwnTicketOn) {
  for (bool one_cpu : {false, true}) {
    SCOPED_TRACE(one_cpu ? "one CPU" : "a thread");
    std::unique_ptr<OneCpu> pinned;
    if (one_cpu) pinned = std::make_unique<OneCpu>();
    pc::Worker w;
    std::atomic<int> ran{0};
    const uint64_t first = w.post([&ran] {
      ++ran;
      return 0;
    });
    const uint64_t failing = w.post([&ran] {
      ++ran;
      return ENOSPC;
    });
    const uint64_t after = w.post([&ran] {
      ++ran;
      return 0;
    });
    ASSERT_FALSE(w.wait(after));
    EXPECT_TRUE(w.wait(first));
    errno = 0;
    EXPECT_FALSE(w.wait(failing));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(w.wait_all());
    EXPECT_EQ(ran.load(), 2);
    // Reset, the worker has forgotten the failure and does its jobs again.
    w.reset();
    const uint64_t again = w.post([&ran] {
      ++ran;
      return 0;
    });
    EXPECT_TRUE(w.wait(again));
    EXPECT_EQ(ran.load(), 3);
  }
}

// A job posted after another worker's ticket: done only once that job is; passed over,
// failing as that job failed, when it or one before it failed; and a worker that ends with
// such a job pending does it (or passes it over) first. Both with threads and without.
TEST(Worker, AJobAfterAnotherWorkersTicketWaitsForIt) {
  for (bool one_cpu : {false, true}) {
    SCOPED_TRACE(one_cpu ? "one CPU" : "threads");
    std::unique_ptr<OneCpu> pinned;
    if (one_cpu) pinned = std::make_unique<OneCpu>();
    std::mutex m;
    std::vector<char> order;
    auto note = [&m, &order](char c) {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(c);
    };
    {
      pc::Worker first, second;
      const uint64_t slow = first.post([&note] {
        usleep(20000);
        note('a');
        return 0;
      });
      const uint64_t after = second.post_after(first, slow, [&note] {
        note('b');
        return 0;
      });
      EXPECT_TRUE(second.wait(after));
      EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
    }
    // A failure there, in the job waited for or one before it: the job is not done, and
    // the wait here tells that failure; the jobs after it here are passed over too.
    for (bool failing_is_waited_for : {true, false}) {
      SCOPED_TRACE(failing_is_waited_for ? "the job waited for failed" : "an earlier one did");
      order.clear();
      pc::Worker first, second;
      const uint64_t failing = first.post([&note] {
        note('a');
        return ENOSPC;
      });
      const uint64_t waited = failing_is_waited_for ? failing : first.post([&note] {
        note('x');
        return 0;
      });
      const uint64_t after = second.post_after(first, waited, [&note] {
        note('b');
        return 0;
      });
      const uint64_t later = second.post([&note] {
        note('c');
        return 0;
      });
      errno = 0;
      EXPECT_FALSE(second.wait(after));
      EXPECT_EQ(errno, ENOSPC);
      EXPECT_FALSE(second.wait(later));
      EXPECT_EQ(order, (std::vector<char>{'a'}));
    }
    // Ended with the job still waiting: the end waits for it, and for what it waits for.
    for (int failure : {0, EIO}) {
      SCOPED_TRACE(failure == 0 ? "it went well" : "it failed");
      order.clear();
      {
        pc::Worker first, second;  // second ends first
        const uint64_t slow = first.post([&note, failure] {
          usleep(20000);
          note('a');
          return failure;
        });
        second.post_after(first, slow, [&note] {
          note('b');
          return 0;
        });
      }
      EXPECT_EQ(order, failure == 0 ? (std::vector<char>{'a', 'b'}) : (std::vector<char>{'a'}));
    }
  }
}

TEST(Worker, AResetWorkerLeavesNoThread) {
  if (cpus_allowed() < 2) GTEST_SKIP() << "one CPU: no thread is started";
  pid_t tid = 0;
  pc::Worker w;
  ASSERT_TRUE(w.wait(w.post([&tid] {
    tid = gettid();
    return 0;
  })));
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  EXPECT_TRUE(std::filesystem::exists(task));
  w.reset();
  // The join returns once the thread has let go of its stack; the kernel takes its entry
  // out of /proc a moment later, so a loaded machine may still show it briefly.
  for (int i = 0; i < 2000 && std::filesystem::exists(task); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(std::filesystem::exists(task));
}

class WorkerWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("worker_test." + std::to_string(getpid()) + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(WorkerWrite, WritesLandAtTheirOffsetsWhateverTheOrder) {
  FILE* f = std::fopen(path("out").c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  const std::string a(300000, 'a'), b(5, 'b'), c(70000, 'c');
  {
    pc::Worker w;
    w.write_at(f, c.data(), c.size(), 300005);
    w.write_at(f, a.data(), a.size(), 0);
    w.write_at(f, b.data(), b.size(), 300000);
    EXPECT_TRUE(w.wait_all());
  }
  std::fclose(f);
  std::FILE* in = std::fopen(path("out").c_str(), "rb");
  std::string got(a.size() + b.size() + c.size() + 1, '\0');
  got.resize(std::fread(got.data(), 1, got.size(), in));
  std::fclose(in);
  EXPECT_TRUE(got == a + b + c);
}

TEST_F(WorkerWrite, AWriteThatCannotBeDoneSaysWhy) {
  std::FILE* seed = std::fopen(path("ro").c_str(), "wb");
  std::fclose(seed);
  FILE* f = std::fopen(path("ro").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  pc::Worker w;
  const char bytes[] = "x";
  const uint64_t t = w.write_at(f, bytes, 1, 0);
  errno = 0;
  EXPECT_FALSE(w.wait(t));
  EXPECT_EQ(errno, EBADF);
  // No stream at all, or a place before the file's start.
  pc::Worker none;
  EXPECT_FALSE(none.wait(none.write_at(nullptr, bytes, 1, 0)));
  pc::Worker before;
  FILE* g = std::fopen(path("rw").c_str(), "w+b");
  EXPECT_FALSE(before.wait(before.write_at(g, bytes, 1, -1)));
  std::fclose(g);
  std::fclose(f);
}

}  // namespace
