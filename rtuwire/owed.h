// Replies the device may still send: the attempts since the last reply believed as its
// request's own, oldest first.
//
// A Modbus RTU slave answers the requests it receives in order, one reply each, and replies of
// the same length cannot be told apart by their bytes. So each frame that comes answers the
// oldest attempt still owed whose reply it can be (by slave, function and the byte count or
// echoed start and count), or a later one when the device never received that one; never an
// earlier one. The attempts before the first it can answer get no reply any more.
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

    // An attempt of `request`, sent.
    void add(const uint8_t* request, size_t length);
    // An attempt that timed out after waiting `waited`.
    void timedOut(Nanos waited);

    // The `frame` of `n` bytes came while `request` was in progress: it answers the first
    // attempt owed whose reply it can be (taken off the list with those before it) or a
    // later one.
    struct Answer {
        bool owed = false;      // some attempt owed can have it as its reply
        bool onlyThis = false;  // every attempt it can answer is of `request`
        bool late = false;      // it answers an attempt older than the newest
    };
    Answer answered(const uint8_t* request, size_t length, const uint8_t* frame, size_t n);
    // Whether some attempt owed can have `frame` as its reply.
    bool canHave(const uint8_t* frame, size_t n) const;
    // `older` were sent before every attempt here: they join at the front.
    void putBefore(const Owed& older);

    Nanos wait() const { return wait_; }  // the longest time-out of the attempts owed

private:
    static constexpr size_t kKept = 32;  // attempts kept with their request

    using Attempt = std::vector<uint8_t>;  // its request
    std::deque<Attempt> sent_;
    // Attempts beyond kKept, older than every kept one; their requests are not kept, so a
    // frame that can answer one of them can be any request's.
    size_t older_ = 0;
    Nanos wait_ = 0;
};

// This device's reply times, smoothed as a transport smooths its round trips: each sample is
// the time from a request to its reply's end less the reply's own time on the wire (the
// device's turnaround), taken only from a reply to an attempt sent with nothing owed.
class ReplyTimes {
public:
    void clear() { *this = ReplyTimes(); }
    void add(Nanos turnaround);
    // A reply came after its attempt had timed out: the device answers late at times.
    void late() { steady_ = 0; }
    // The longest turnaround still usual for this device: the smoothed one plus four times
    // its variation, at least plus `slack`. -1 (nothing is usual) until kSteady replies in a
    // row came in time since the device last answered late. A reply that came sooner than its
    // bytes take on the wire (a line with no wire time) forgets every sample: such a line
    // tells nothing by its times.
    Nanos usual(Nanos slack) const;
    Nanos smoothed() const { return smoothed_; }
    // The longest turnaround its variation allows: the smoothed one plus four times it.
    Nanos spread() const { return smoothed_ + 4 * variation_; }

private:
    static constexpr int kSteady = 4;
    int samples_ = 0, steady_ = 0;
    Nanos smoothed_ = 0, variation_ = 0;
};

constexpr size_t kShortestFrame = 5;  // an exception reply

// Length of the frame that starts `bytes` as a reply to this master: 5 for an exception,
// 5 + byte count for functions 1 to 4, else 8 (an echo of a write); 0 while fewer bytes
// than needed to tell are there.
size_t replyLength(const uint8_t* bytes, size_t available);

// A whole reply frame with a good CRC at bytes[at], `length` bytes long: a slave's address
// (1..247) and the length its function and byte count give.
struct Found {
    size_t at = 0, length = 0;
};
// The first such frame in bytes[0, n) that ends past `endsAfter` (frames ending at or before
// it were looked at already). False when there is none.
bool findFrame(const uint8_t* bytes, size_t n, size_t endsAfter, Found& found);
// The first offset in bytes[0, n) where a frame can still be coming (too few bytes there to
// tell its length, or fewer than it): n when none. Bytes before it are no frame.
size_t frameStillComing(const uint8_t* bytes, size_t n);

}  // namespace rtuwire
