// Test helper: the master program's end of the simulated HMI's line, opened like a port.
#pragma once

#include <hmisim/HmiSim.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PtyMaster {
public:
    explicit PtyMaster(const std::string& path);
    ~PtyMaster();
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();
    void send(const std::vector<uint8_t>& bytes);
    // Bytes that come within timeoutMs, stopping as soon as `want` bytes are in.
    std::vector<uint8_t> receive(size_t want, int timeoutMs = 1000);
    // Request then reply; stops as soon as `want` bytes are in.
    std::vector<uint8_t> transact(const std::vector<uint8_t>& request, size_t want,
                                  int timeoutMs = 1000);

private:
    int fd_ = -1;
};

std::vector<uint8_t> hex(const std::string& text);
std::string hex(const std::vector<uint8_t>& bytes);
using hmisim::withCrc;
bool setOtherSpeed(int fd, unsigned baud, bool twoStopBits);
