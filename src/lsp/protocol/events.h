// What the server's one thread does next: the client's messages, read on a
// thread of their own, and the builds' ends, queued in the order they came.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class EventQueue {
public:
    using Clock = std::chrono::steady_clock;
    using Event = std::function<void()>;
    // From any thread.
    void Post(Event event);
    // The next event, waiting for one until deadline (forever without
    // one); none when the deadline came first.
    std::optional<Event> Next(std::optional<Clock::time_point> deadline);

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Event> events_;
};
