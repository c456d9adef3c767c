/*
 * The master end of the sim's pseudo-terminal, for tests: it opens raw and non-blocking and drops
 * pending input, send writes until every byte is out, receive polls until the wanted count or the
 * deadline, and transact chains the two. The hex helpers convert between spaced hex text and
 * bytes.
 */
#include "PtyMaster.h"

#include <hmisim/HmiSim.h>

#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyMaster::PtyMaster(const std::string& path)
{
    // When open fails fd_ stays negative and no line setup is done.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd_, TCSANOW, &t);
    // Drops input left on the line, such as a reply nobody read.
    tcflush(fd_, TCIFLUSH);
}

PtyMaster::~PtyMaster() { close(); }

void PtyMaster::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void PtyMaster::send(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // A write that moves nothing throws, EAGAIN on the non-blocking descriptor included.
        if (n <= 0)
            throw std::runtime_error("write to pty failed");
        done += size_t(n);
    }
}

std::vector<uint8_t> PtyMaster::receive(size_t want, int timeoutMs)
{
    using namespace std::chrono;
    std::vector<uint8_t> got;
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    // Returns fewer bytes on timeout; with want 0 it returns at once.
    while (got.size() < want) {
        const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            break;
        uint8_t buf[512];
        // Reads no more than is still wanted, leaving later bytes for the next call.
        ssize_t n = ::read(fd_, buf, std::min(sizeof buf, want - got.size()));
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
    }
    return got;
}

std::vector<uint8_t> PtyMaster::transact(const std::vector<uint8_t>& request, size_t want,
                                         int timeoutMs)
{
    send(request);
    return receive(want, timeoutMs);
}

std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (!isspace(static_cast<unsigned char>(c)))
            digits += c;
    // Whitespace is skipped and pairs parse as hex; a trailing odd digit is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        s += b;
    }
    return s;
}
