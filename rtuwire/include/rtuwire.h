// rtuwire: serial Modbus RTU master (one port and one reply buffer per process).
#pragma once
#include <cstdint>

#if defined(RTUWIRE_BUILD)
#define RTUWIRE_API __attribute__((visibility("default")))
#else
#define RTUWIRE_API
#endif

// Exported, empty: nothing creates one.
class RTUWIRE_API CModbus {
public:
    CModbus();
    CModbus& operator=(const CModbus&);
};

extern "C" {
// Results of open_comm: 1 open refused, 2 line settings unreadable, 3 settings refused, 4 open.
RTUWIRE_API int32_t open_comm(int32_t port);
RTUWIRE_API int32_t close_comm(void);
RTUWIRE_API uint32_t set_baud(uint32_t baud, uint32_t stop);
// Each constant before its multiplier.
RTUWIRE_API uint32_t set_timeout(uint32_t read_interval, uint32_t read_total_constant,
                                 uint32_t read_total_multiplier, uint32_t write_total_constant,
                                 uint32_t write_total_multiplier);
RTUWIRE_API uint32_t comm_tx(uint32_t byte);
RTUWIRE_API uint8_t read_comm(void);
RTUWIRE_API void write_comm(const uint8_t* bytes, uint32_t length);

RTUWIRE_API uint32_t modbus_rd(uint32_t slave, uint32_t start, uint32_t count);
RTUWIRE_API uint32_t modbus_var(uint32_t index);
RTUWIRE_API uint32_t modbus_wr(uint32_t slave, uint32_t reg, uint32_t value);
RTUWIRE_API uint32_t modbus_store(uint32_t position, uint32_t byte);
RTUWIRE_API uint32_t modbus_wrb(uint32_t length);
RTUWIRE_API uint32_t modbus_buf_wr(uint8_t* frame, uint32_t length);
RTUWIRE_API uint32_t crc_calc(uint32_t crc, uint32_t word);

RTUWIRE_API uint32_t bit_test(uint32_t value, uint32_t bit);
RTUWIRE_API uint32_t bit_set(uint32_t value, uint32_t bit);
RTUWIRE_API uint32_t bit_clear(uint32_t value, uint32_t bit);
RTUWIRE_API uint32_t low(uint32_t value);
RTUWIRE_API uint32_t high(uint32_t value);
}
