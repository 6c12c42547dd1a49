// SPDX-License-Identifier: Apache-2.0
// Work done on a thread of its own, one job after another in the order they were handed
// over, so that the caller reads its next bytes while the host copies and places the last
// ones. A job leaves what it uses as it is until it is done (wait()). Where no thread can
// be had, each job is done at once, as it is handed over.
//
// The thread takes no signal: they reach the program's own thread, which polls for them.
// A failure is told only to a wait for that job or a later one, so that where a failure
// shows does not depend on how fast the host was; the jobs after a failed one are not done.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pc {

class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Every job handed over is done (or passed over after a failure) before the thread ends.
  ~Worker() { reset(); }
  // Ends the thread once every job handed over is done, and forgets any failure: the next
  // job starts afresh, on a thread of its own again. No thread is left behind a worker that
  // is done with, for a fork, say, to find gone.
  void reset();

  // A job: 0 when it went well, else the errno that tells why not (or a code of the
  // caller's own, below 0, for a failure the host did not report).
  using Job = std::function<int()>;
  // Hands the job over; its ticket, for wait().
  uint64_t post(Job job);
  // Hands over a job that comes after the job of another worker with that ticket: it is
  // done once that job and every one before it there went well; otherwise it is passed
  // over and fails as the first of them failed, so that a wait here tells the failure of
  // either worker. `before` outlives this worker's jobs and never waits for them.
  uint64_t post_after(Worker& before, uint64_t ticket, Job job);
  // Hands over the write of n bytes at the file offset of f's descriptor (the stream's own
  // buffer is not used: it must hold nothing unwritten).
  uint64_t write_at(FILE* f, const void* bytes, size_t n, int64_t offset);
  // Until the job with that ticket and every one before it are done: false when one of them
  // failed, errno then saying why.
  bool wait(uint64_t ticket);
  // Until every job handed over is done.
  bool wait_all() { return wait(handed_); }

 private:
  struct Queued {
    Job job;
    uint64_t ticket = 0;
  };
  void start();
  void serve();
  void finish(uint64_t ticket, int error);
  // Until the job with that ticket and every one before it are done: 0 when they went
  // well, else the failure of the first that did not.
  int outcome(uint64_t ticket);
  // The job's outcome, or 0 untried when an earlier one failed.
  int run_unless_failed(const Job& job);

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Queued> queue_;
  std::thread thread_;
  bool started_ = false;  // a thread was asked for (there may be none)
  bool stopping_ = false;
  uint64_t handed_ = 0;         // tickets handed out (by the caller's thread alone)
  uint64_t completed_ = 0;      // every ticket up to this is done
  uint64_t failed_ticket_ = 0;  // the first job that failed, 0 for none
  int failed_errno_ = 0;
};

}  // namespace pc
