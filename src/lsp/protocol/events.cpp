/*
 * Passes functions from posting threads to the caller of Next, first in first out, one mutex
 * guarding the queue.
 */
#include "lsp/protocol/events.h"

#include <utility>

void EventQueue::Post(Event event)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(std::move(event));
    }
    ready_.notify_one();
}

std::optional<EventQueue::Event> EventQueue::Next(std::optional<Clock::time_point> deadline)
{
    std::unique_lock<std::mutex> hold(lock_);
    auto any = [this] { return !events_.empty(); };
    if (deadline) {
        // The predicate is checked first, so an event already queued is returned even past the
        // deadline.
        if (!ready_.wait_until(hold, *deadline, any))
            return std::nullopt;
    } else {
        ready_.wait(hold, any);
    }
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
}
