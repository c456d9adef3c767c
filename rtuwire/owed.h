// Replies the device may still send: the attempts since the last reply believed as its
// request's own, oldest first.
//
// A Modbus RTU slave answers the requests it receives in order, one reply each, and replies of
// the same length cannot be told apart by their bytes. So each frame that comes answers the
// oldest attempt still owed, or a later one when the device never received that one; never
// an earlier one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace rtuwire {

using Nanos = int64_t;  // CLOCK_MONOTONIC, nanoseconds

class Owed {
public:
    bool empty() const { return sent_.empty() && older_ == 0; }
    void clear();

    // An attempt of `request` whose read began at `at`.
    void add(const uint8_t* request, size_t length, Nanos at);
    // An attempt that timed out after waiting `waited`.
    void timedOut(Nanos waited);

    // What a frame that just came can be the reply to.
    struct Answer {
        bool onlyThis = false;  // every attempt it can answer is of `request`
        Nanos nextGap = 0;      // the longest time between two of those attempts
    };
    // A frame came while `request` was in progress: it answers the oldest attempt owed (taken
    // off the list) or a later one.
    Answer answered(const uint8_t* request, size_t length);

    Nanos wait() const { return wait_; }      // the longest time-out of the attempts owed
    Nanos lastSent() const { return last_; }  // when the newest attempt's read began

private:
    static constexpr size_t kKept = 32;  // attempts kept with their request

    struct Attempt {
        std::vector<uint8_t> request;
        Nanos at = 0;
    };
    std::deque<Attempt> sent_;
    // Attempts beyond kKept, older than every kept one; their requests are not kept, so a
    // frame that can answer one of them can be any request's.
    size_t older_ = 0;
    Nanos olderGap_ = 0;  // the longest time between two of them, and to the oldest kept
    Nanos wait_ = 0;
    Nanos last_ = 0;
};

// Length of the frame that starts `bytes` as a reply to this master: 5 for an exception,
// 5 + byte count for functions 1 to 4, else 8 (an echo of a write); 0 while fewer bytes
// than needed to tell are there.
size_t replyLength(const uint8_t* bytes, size_t available);

}  // namespace rtuwire
