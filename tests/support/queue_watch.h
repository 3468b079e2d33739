#pragma once
// What every thread's queue holds, as the queues tell it, and whether the
// process is at rest: for a clock that jumps, which must know when the
// ticks it made due have run before it moves on.
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "event_loop/message_queue.h"

namespace testing_support {

class QueueWatch : public event_loop::QueueObserver {
 public:
  struct Look {
    // Every other thread has taken what is due now and is back at its queue,
    // or busy elsewhere with nothing due; a parked one has nothing that wakes it.
    bool others_at_rest = true;
    // The calling thread's own queue holds a message or a due tick.
    bool own_waiting = false;
    // The earliest deadline any thread will act on; UINT64_MAX for none.
    uint64_t next_due_ms = UINT64_MAX;
  };

  // Lives as long as the process: a queue may still report after the clock
  // that watched it is gone.
  static QueueWatch& instance() {
    static QueueWatch* watch = new QueueWatch;
    return *watch;
  }

  void changed(const event_loop::QueueState& state) override {
    std::lock_guard lock(mutex_);
    if (state.closed) queues_.erase(state.thread_id);
    else queues_[state.thread_id] = state;
  }

  // One look at every queue at one instant, as `own_thread` sees it at `now`.
  Look look(uint32_t own_thread, uint64_t now) {
    std::lock_guard lock(mutex_);
    Look look;
    for (const auto& [thread, q] : queues_) {
      // A parked thread's ticks wait for its wake-up.
      const uint64_t due = q.parked ? UINT64_MAX : q.next_due_ms;
      look.next_due_ms = std::min(look.next_due_ms, due);
      if (thread == own_thread) look.own_waiting = q.message_ready || due <= now;
      else if (!AtRest(q, due, now)) look.others_at_rest = false;
    }
    return look;
  }

 private:
  // Nothing left to take or handle at `now`; a parked thread looks at
  // nothing but what ends its wait.
  static bool AtRest(const event_loop::QueueState& q, uint64_t due, uint64_t now) {
    if (q.parked) return !q.message_ready;
    return !q.handling && !q.message_ready && due > now;
  }

  std::mutex mutex_;
  std::map<uint32_t, event_loop::QueueState> queues_;
};

}  // namespace testing_support
