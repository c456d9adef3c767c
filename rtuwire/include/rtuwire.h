// rtuwire: serial Modbus RTU master (one port and one reply buffer per process).
//
// COM n (1..20) is the device named by the environment variable RTUWIRE_COM<n>, else
// /dev/ttyS<n-1>. Calls must not overlap: the port and the buffer belong to the process.
//
// modbus_buf (212 bytes) holds the reply of the last modbus_rd and the frame a caller builds
// for modbus_wrb. Values beyond its limits never reach memory outside it:
//   modbus_rd    count above 103: refused like a failed send (pre-fill made, nothing sent), 2
//   modbus_var   index above 103: 0
//   modbus_store position above 211: nothing stored; the byte argument is returned as always
//   modbus_wrb   length above 210: refused, buffer untouched, nothing sent, 0
// modbus_buf_wr writes the CRC at frame[length] and frame[length+1]: the caller's area needs
// length + 2 bytes.
//
// modbus_rd gives RTUWIRE_RD_ONE_BYTE for a reply of a single byte, so that neither the
// result nor its low 16 bits read as success (1), nothing (0) or a failed send (2).
// read_comm gives 0 when no byte came before the time-outs.
//
// A reply is taken only when it is the addressed slave's answer to the request: modbus_rd
// wants slave, 0x03 and the byte count 2 x count; modbus_wr wants the echo of its 8 bytes;
// modbus_wrb and modbus_buf_wr want the frame's slave, function, start and count (its first
// six bytes). A complete reply that fails these checks is refused as a bad CRC is
// (modbus_rd 2 x count + 5, the writes 0). An exception reply of the addressed slave ends
// the wait for the reply at once (modbus_rd 5, the writes 0).
//
// A reply is taken only when it can be its own request's. The device answers the requests
// it receives in order, one reply each, and replies of one length cannot be told apart by
// their bytes. So after an attempt (modbus_rd, modbus_wr, modbus_wrb, modbus_buf_wr) whose
// reply did not come in time, each frame that comes is counted as the answer to the oldest
// attempt still owed that it can be the reply of, and a reply is taken only when every
// attempt it can answer is of the same request (a retry taking its own earlier attempt's
// reply). The line going quiet after a frame proves nothing: such a frame is never taken for
// a different request, and a write's echo that can answer an earlier different frame with
// the same start and count confirms nothing. When a read ends without its reply after frames
// came that it could not take, or bytes come that no attempt can account for (also bytes
// found before a request when nothing is owed that can be a reply: a slip or a doubled
// reply), the line is out of step: before the next request it is drained until it has been
// quiet for six read waits (the longest of the request's and those of the attempts owed)
// after the last request and the last byte, and what the device owed is forgotten; a line
// that does not go quiet within two such bounds fails the request unsent, as a time-out.
// Owed attempts are also forgotten after the same quiet, and kept when the port is closed
// and the same device (under any name) opened again. With nothing owed and nothing come,
// nothing is waited for: a healthy line and a silent device pay no more than their
// time-outs.
//
// Noise. Before a request with nothing owed and the line in step, fewer than five bytes
// (an exception, the shortest reply, has five) after which the line stays quiet for the
// settle (40 ms; five frame gaps of 3.5 characters where that is longer, 4800 Bd and below)
// are noise: dropped, the request goes out once the settle has passed since the last of
// them and the line stays in step. Five bytes or more and bytes still coming within the
// settle can be a reply: the line is out of step as above; bytes found while attempts are
// owed are counted as frames as above. A stray byte right in front of
// a reply spoils that attempt only: the reply read with it fails as a bad CRC does, and the
// next request first waits up to two frame gaps from that read's end for the bytes it left
// behind, which are noise by the rule. Bytes dropped as noise can have been part of a reply
// only when that reply came later than six read waits after its request or the reply before
// it, when nothing is owed for it any more (the slip below).
// While every attempt owed is of the request in progress (its retries), whatever comes is
// one of its replies: a frame with a bad CRC, or the start of one that stops coming, is one
// of them spoilt. It is dropped and counted against no attempt (more can be counted owed
// than will come, never fewer), the attempt fails at once as a bad CRC does, and the line
// stays in step. So a reply short by a byte and the next one spoilt cost their attempts only.
// What a reply short by a byte still costs: its attempt stays owed, so the retry that takes
// a reply leaves one attempt counted owed that nothing answers; until the line has been
// quiet for six read waits, the next different request whose reply has the same length
// fails one read wait and the line is drained (six read waits).
// A reply can still be taken for another request's only when it comes more than six read
// waits after its request or after the reply before it, or when it is a copy of a reply
// that comes after the next request was sent; each read after such a slip can take the
// reply of the read before it until the line pauses longer than a reply takes.
// After a slip the bytes behind it are found before the first request that follows a pause
// of the poll, and the line is back in step after one drain of six read waits.
//
// The header can be included from C (the class CModbus is C++ only).
#pragma once
#include <stdint.h>

#define RTUWIRE_BUF_SIZE 212u
#define RTUWIRE_MAX_COUNT 103u
#define RTUWIRE_MAX_INDEX 103u
#define RTUWIRE_MAX_FRAME 210u
#define RTUWIRE_RD_ONE_BYTE 0xFFFFu

#if defined(RTUWIRE_BUILD)
#define RTUWIRE_API __attribute__((visibility("default")))
#else
#define RTUWIRE_API
#endif

#ifdef __cplusplus
// Exported, empty: nothing creates one.
class RTUWIRE_API CModbus {
public:
    CModbus();
    CModbus& operator=(const CModbus&);
};

extern "C" {
#endif
// Results of open_comm: 1 open refused, 2 line settings unreadable, 3 settings refused, 4 open.
// A port number outside 1..20 sets up the port held again (or gives 1 after a failed open,
// 2 with no port). An open of 1..20 while a port is held closes that port first.
RTUWIRE_API int32_t open_comm(int32_t port);
// 1 when a port was closed, 0 when none was held (also after a failed open).
RTUWIRE_API int32_t close_comm(void);
// 8 data bits, no parity; one stop bit for stop = 1, two for any other value. Rate 0 and
// rates the driver does not keep (read back after setting) give 0.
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
#ifdef __cplusplus
}
#endif
