/*
 * Formats one logged request of the simulated HMI as a single text line. The line starts with a
 * local time with milliseconds. It goes on with either the size of a dropped frame, or the slave,
 * the function and that function's fields followed by how the request was answered. Any injected
 * fault comes last, where faultText adds that kind's parameters to its name.
 */
#include <hmisim/Trace.h>

#include <cstdio>
#include <ctime>

namespace hmisim {

namespace {

std::string faultText(const Fault& f)
{
    std::string s = faultName(f.kind);
    // Zero-filled, so kinds with no parameters append an empty string to the bare name.
    char buf[64] = {};
    switch (f.kind) {
    case FaultKind::Short:
    case FaultKind::Stall:
    case FaultKind::ExtraBytes:
    case FaultKind::LeadingBytes:
        // The four byte-count kinds share one format, e.g. Short with 5 gives " 5 bytes".
        std::snprintf(buf, sizeof buf, " %d bytes", f.bytes);
        break;
    case FaultKind::Exception:
        std::snprintf(buf, sizeof buf, " code %d", f.code);
        break;
    case FaultKind::WrongSlave:
        std::snprintf(buf, sizeof buf, " as %u", unsigned(f.slave));
        break;
    case FaultKind::Delay:
        std::snprintf(buf, sizeof buf, " %d ms%s", f.ms, f.busy ? " busy" : "");
        break;
    case FaultKind::Doubled:
        std::snprintf(buf, sizeof buf, " after %d ms", f.ms);
        break;
    case FaultKind::Altered:
        // Only the low 8 bits of code print: bytes 3 and code 0x1A5 give " byte 3 ^ 0xA5".
        std::snprintf(buf, sizeof buf, " byte %d ^ 0x%02X", f.bytes, unsigned(f.code) & 0xFF);
        break;
    default:
        break;
    }
    return s + buf;
}

}  // namespace

std::string traceLine(const Request& rq, std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    const time_t secs = system_clock::to_time_t(at);
    // The fraction of the second comes from the epoch milliseconds modulo 1000, e.g. 1234 ms gives
    // 234.
    const long ms = long(duration_cast<milliseconds>(at.time_since_epoch()).count() % 1000);
    std::tm tm{};
    // localtime_r fills the caller's tm rather than a shared static one.
    localtime_r(&secs, &tm);
    char head[64];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d.%03ld", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  ms);
    std::string s = head;

    char buf[96];
    // An invalid frame ends the line here with only its raw size; no slave, function or answer is
    // printed.
    if (!rq.valid) {
        std::snprintf(buf, sizeof buf, " dropped %zu bytes (bad CRC or incomplete frame)",
                      rq.raw.size());
        return s + buf;
    }
    std::snprintf(buf, sizeof buf, " slave %u%s fn %02u", unsigned(rq.slave),
                  rq.slave == 0 ? " (broadcast)" : "", unsigned(rq.function));
    s += buf;
    // Function 3 reads a range, so it shows a count; 6 and 16 write, so their values are listed
    // instead.
    if (rq.function == 3) {
        std::snprintf(buf, sizeof buf, " start %u count %u", unsigned(rq.start),
                      unsigned(rq.count));
        s += buf;
    } else if (rq.function == 6 || rq.function == 16) {
        std::snprintf(buf, sizeof buf, " start %u values", unsigned(rq.start));
        s += buf;
        for (uint16_t v : rq.values)
            s += " " + std::to_string(v);
    }
    // No reply is checked first, so an unanswered request never reports an exception.
    if (!rq.answered) {
        s += " -> no reply";
    } else if (rq.exception) {
        std::snprintf(buf, sizeof buf, " -> exception %u", unsigned(rq.exception));
        s += buf;
    } else {
        std::snprintf(buf, sizeof buf, " -> reply %zu bytes", rq.reply.size());
        s += buf;
    }
    if (rq.fault)
        s += " [fault: " + faultText(*rq.fault) + "]";
    return s;
}

}  // namespace hmisim
