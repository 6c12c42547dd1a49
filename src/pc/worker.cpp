// SPDX-License-Identifier: Apache-2.0
#include "pc/worker.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

#include "pc/fdio.h"

namespace pc {

void Worker::reset() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
  started_ = false;
  failed_ticket_ = 0;
  failed_errno_ = 0;
}

namespace {

// A thread of its own gains nothing where the process may run on one CPU only: it would
// take turns with the caller, and each turn costs a switch.
bool more_than_one_cpu() {
  cpu_set_t allowed;
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

}  // namespace

void Worker::start() {
  started_ = true;
  if (!more_than_one_cpu()) return;
  // The thread is born with every signal blocked, so none is handled on it.
  sigset_t all, saved;
  sigfillset(&all);
  if (pthread_sigmask(SIG_SETMASK, &all, &saved) != 0) return;
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // No thread: every job is done as it is handed over.
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

int Worker::run_unless_failed(const Job& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ticket_ != 0) return 0;
  }
  return job();
}

void Worker::finish(uint64_t ticket, int error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error != 0 && failed_ticket_ == 0) {
      failed_ticket_ = ticket;
      failed_errno_ = error;
    }
    completed_ = ticket;
  }
  done_.notify_all();
}

void Worker::serve() {
  for (;;) {
    Queued next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    finish(next.ticket, run_unless_failed(next.job));
  }
}

uint64_t Worker::post(Job job) {
  if (!started_) start();
  const uint64_t ticket = ++handed_;
  if (!thread_.joinable()) {
    finish(ticket, run_unless_failed(job));
    return ticket;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Queued{std::move(job), ticket});
  }
  work_.notify_one();
  return ticket;
}

uint64_t Worker::post_after(Worker& before, uint64_t ticket, Job job) {
  return post([&before, ticket, job = std::move(job)] {
    const int failure = before.outcome(ticket);
    return failure != 0 ? failure : job();
  });
}

uint64_t Worker::write_at(FILE* f, const void* bytes, size_t n, int64_t offset) {
  const int fd = f != nullptr ? fileno(f) : -1;
  return post([fd, bytes, n, offset] {
    if (fd < 0 || offset < 0) return EBADF;
    return pwrite_full(fd, bytes, n, offset) ? 0 : errno;
  });
}

int Worker::outcome(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return completed_ >= ticket; });
  return failed_ticket_ == 0 || failed_ticket_ > ticket ? 0 : failed_errno_;
}

bool Worker::wait(uint64_t ticket) {
  const int failure = outcome(ticket);
  if (failure == 0) return true;
  errno = failure;
  return false;
}

}  // namespace pc
