// The attempts whose replies may still come, oldest first.
#include "owed.h"

#include "crc.h"

#include <algorithm>
#include <cstdlib>

namespace rtuwire {

void Owed::clear() {
    sent_.clear();
    older_ = 0;
    wait_ = 0;
}

void Owed::add(const uint8_t* request, size_t length) {
    // sent_ never holds more than kKept attempts, so the scans in canHave and answered stay
    // bounded however many time out.
    if (sent_.size() == kKept) {
        // The oldest kept one joins the older ones.
        sent_.pop_front();
        ++older_;
    }
    sent_.emplace_back(request, request + length);
}

// Keeps the longest wait: time-outs after 50 ms and then 20 ms leave 50 ms.
void Owed::timedOut(Nanos waited) { wait_ = std::max(wait_, waited); }

namespace {

// Whether `frame` (n bytes, a whole reply frame) can be the reply to `request`.
bool canAnswer(const std::vector<uint8_t>& request, const uint8_t* frame, size_t n) {
    // A request this short has no slave or function to match, so any frame can be its reply.
    if (request.size() < 2) return true;
    if (frame[0] != request[0]) return false;
    const uint8_t function = request[1];
    if (frame[1] == uint8_t(function | 0x80)) return true;  // its exception reply
    // A different function rules the frame out; the same function with a request too short to
    // carry a count is accepted.
    if (frame[1] != function || request.size() < 6) return frame[1] == function;
    // The count is big-endian in request bytes 4 and 5. For 10 coils, (10 + 7) / 8 gives 2 data
    // bytes, plus 5 for address, function, byte count and CRC, so 7.
    const size_t count = size_t(request[4]) << 8 | request[5];
    switch (function) {
    case 1:
    case 2:
        return n == (count + 7) / 8 + 5;
    case 3:
    case 4:
        // For 3 registers: 2 * 3 + 5 = 11 bytes.
        return n == 2 * count + 5;
    case 5:
    case 6:
    case 15:
    case 16:  // the echo of the register or start and the value or count
        // Bytes 2 to 5 of the frame must equal those of the request.
        return std::equal(frame + 2, frame + 6, request.begin() + 2);
    default:
        return true;
    }
}

}  // namespace

bool Owed::canHave(const uint8_t* frame, size_t n) const {
    // Any untracked older attempt could be the one answered, whatever the frame.
    return older_ > 0 || std::any_of(sent_.begin(), sent_.end(),
                                     [&](const Attempt& r) { return canAnswer(r, frame, n); });
}

void Owed::putBefore(const Owed& older) {
    // The older attempts go first so the list stays oldest first.
    std::deque<Attempt> all = older.sent_;
    all.insert(all.end(), sent_.begin(), sent_.end());
    older_ += older.older_;
    // Trims from the front as add does: 20 older plus 20 here makes 40, so 8 move into older_.
    while (all.size() > kKept) {
        all.pop_front();
        ++older_;
    }
    sent_ = std::move(all);
    wait_ = std::max(wait_, older.wait_);
}

Owed::Answer Owed::answered(const uint8_t* request, size_t length, const uint8_t* frame,
                            size_t n) {
    Answer a;
    if (older_ > 0) {  // their requests are not kept: it can be any one's
        // Only the count drops; no kept attempt is removed.
        --older_;
        a.owed = true;
        a.late = true;
        return a;
    }
    a.onlyThis = true;
    size_t first = sent_.size();
    for (size_t i = 0; i < sent_.size(); ++i) {
        const Attempt& r = sent_[i];
        if (!canAnswer(r, frame, n)) continue;
        first = std::min(first, i);
        if (r.size() != length || !std::equal(r.begin(), r.end(), request)) a.onlyThis = false;
    }
    a.owed = first < sent_.size();
    a.onlyThis = a.onlyThis && a.owed;
    // Late unless the match is the newest: with 3 kept, a match at index 0 is late, one at index 2
    // is not.
    a.late = a.owed && first + 1 < sent_.size();
    // The matched attempt and every one before it leave the list.
    if (a.owed) sent_.erase(sent_.begin(), sent_.begin() + ptrdiff_t(first) + 1);
    return a;
}

void ReplyTimes::add(Nanos turnaround) {
    if (turnaround < 0) {  // sooner than its wire time: the line has none
        clear();
        return;
    }
    if (samples_ == 0) {
        smoothed_ = turnaround;
        // A first sample of 10 ms gives smoothed 10 and variation 5.
        variation_ = turnaround / 2;
    } else {
        // Variation uses the old smoothed value. With a next sample of 18 ms: variation (15 + 8) /
        // 4 = 5.75, smoothed (70 + 18) / 8 = 11.
        variation_ = (3 * variation_ + std::abs(smoothed_ - turnaround)) / 4;
        smoothed_ = (7 * smoothed_ + turnaround) / 8;
    }
    ++samples_;
    ++steady_;
}

Nanos ReplyTimes::usual(Nanos slack) const {
    if (steady_ < kSteady) return -1;
    // Smoothed 11, variation 5.75 and slack 20 give 11 + max(20, 23) = 34 ms.
    return smoothed_ + std::max(slack, 4 * variation_);
}

size_t replyLength(const uint8_t* bytes, size_t available) {
    if (available < 2) return 0;
    const uint8_t function = bytes[1];
    if (function & 0x80) return 5;
    // The byte count sits at index 2. A count of 6 gives 11.
    if (function >= 1 && function <= 4) return available < 3 ? 0 : size_t(bytes[2]) + 5;
    return 8;
}

namespace {
constexpr size_t kLongestFrame = 255 + 5;
bool slaveAddress(uint8_t b) { return b >= 1 && b <= 247; }
}  // namespace

bool findFrame(const uint8_t* bytes, size_t n, size_t endsAfter, Found& found) {
    // A frame ending past endsAfter cannot start earlier than this.
    const size_t from = endsAfter > kLongestFrame ? endsAfter - kLongestFrame : 0;
    for (size_t i = from; i + kShortestFrame <= n; ++i) {
        if (!slaveAddress(bytes[i])) continue;
        const size_t len = replyLength(bytes + i, n - i);
        // A length below kShortestFrame is only 0, meaning the length cannot be told yet.
        if (len < kShortestFrame || i + len > n || i + len <= endsAfter) continue;
        if (crcMatches(bytes + i, len - 2)) {
            found = {i, len};
            return true;
        }
    }
    return false;
}

size_t frameStillComing(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!slaveAddress(bytes[i])) continue;
        const size_t len = replyLength(bytes + i, n - i);
        // Returns the first candidate whose length is unknown or runs past n.
        if (len == 0 || i + len > n) return i;
    }
    return n;
}

}  // namespace rtuwire
