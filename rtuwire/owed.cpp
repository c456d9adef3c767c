// The attempts whose replies may still come, oldest first.
#include "owed.h"

#include <algorithm>

namespace rtuwire {

void Owed::clear() {
    sent_.clear();
    older_ = 0;
    olderGap_ = 0;
    wait_ = 0;
    last_ = 0;
}

void Owed::add(const uint8_t* request, size_t length, Nanos at) {
    if (sent_.size() == kKept) {
        // The oldest kept one joins the older ones; the time to the next stays counted.
        olderGap_ = std::max(olderGap_, sent_[1].at - sent_[0].at);
        sent_.pop_front();
        ++older_;
    }
    sent_.push_back({std::vector<uint8_t>(request, request + length), at});
    last_ = at;
}

void Owed::timedOut(Nanos waited) { wait_ = std::max(wait_, waited); }

Owed::Answer Owed::answered(const uint8_t* request, size_t length) {
    Answer a;
    a.onlyThis = older_ == 0 && !sent_.empty();
    for (size_t i = 0; i < sent_.size(); ++i) {
        const std::vector<uint8_t>& r = sent_[i].request;
        if (r.size() != length || !std::equal(r.begin(), r.end(), request)) a.onlyThis = false;
        if (i > 0) a.nextGap = std::max(a.nextGap, sent_[i].at - sent_[i - 1].at);
    }
    if (older_ > 0) {
        a.nextGap = std::max(a.nextGap, olderGap_);
        --older_;
    } else if (!sent_.empty()) {
        sent_.pop_front();
    }
    return a;
}

size_t replyLength(const uint8_t* bytes, size_t available) {
    if (available < 2) return 0;
    const uint8_t function = bytes[1];
    if (function & 0x80) return 5;
    if (function >= 1 && function <= 4) return available < 3 ? 0 : size_t(bytes[2]) + 5;
    return 8;
}

}  // namespace rtuwire
