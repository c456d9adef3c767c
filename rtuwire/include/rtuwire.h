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
// The line's rules (the transactions modbus_rd, modbus_wr, modbus_wrb and modbus_buf_wr).
//
// What answers an attempt. Only bytes that carry its reply's header answer or spoil it: for
// modbus_rd the slave, 0x03 and the byte count 2 x count; for a write the start of its echo
// (slave, function, register or start, as far as the frame goes); and the addressed slave's
// exception frame (slave, function + 0x80, code, good CRC), which ends the wait at once
// (modbus_rd 5, the writes 0). Bytes in front of the header are skipped within the read, so a
// stray byte in front of a reply costs nothing. A read whose bytes hold no header goes on
// waiting for its reply within its read wait; the interval between bytes counts only from a
// byte its reply can start with. The header and the reply's length with a bad CRC, or a
// complete reply that fails the checks above (the echo's value or count), is its reply
// refused, as a bad CRC is (modbus_rd 2 x count + 5, the writes 0): the attempt fails at once.
// A reply spoilt in its header: bytes of exactly the reply's length that came in one piece
// (no pause of a frame gap of 3.5 characters among them, then a frame gap of quiet) with one
// byte of the header wrong are its reply spoilt (also a reply of a wrong slave, function or
// byte count with a good CRC): the attempt fails at once, as a bad CRC does.
//
// Noise. Bytes that hold no whole frame with a good CRC (a slave address 1..247 and the
// length its function and byte count give a reply) are noise, whatever their length or
// timing: before a request, within a read, while attempts are owed and while the line is
// drained. They are dropped, counted against no attempt, never put the line out of step and
// never restart the quiet of a drain. Before a request they are dropped once no byte has come
// for two frame gaps (the rest of a frame comes within that), at most the settle (40 ms; five
// frame gaps where that is longer, 4800 Bd and below) after the request was due.
//
// Owed attempts. The device answers the requests it receives in order, one reply each, and
// replies of one length cannot be told apart by their bytes. So after an attempt whose reply
// did not come in time, each frame that comes is counted as the answer to the oldest attempt
// still owed that it can be the reply of, and a reply is taken only when every attempt it can
// answer is of the same request (a retry taking its own earlier attempt's reply). The line
// going quiet after a frame proves nothing: such a frame is never taken for a different
// request, and a write's echo that can answer an earlier different frame with the same start
// and count confirms nothing. A reply spoilt while attempts are owed is counted against none:
// more can be counted owed than will come. Owed attempts are forgotten once the line has been
// quiet for six read waits (the longest of the request's and those of the attempts owed) after
// the last request and the last frame, and kept when the port is closed and the same device
// (under any name) opened again. With nothing owed and nothing come, nothing is waited for: a
// healthy line and a silent device pay no more than their time-outs.
//
// Out of step. A whole frame that no attempt owed can have (a slip, a doubled reply, another
// master), found before a request, within a read or while attempts are owed, and a read that
// ends without its reply after frames came that it could not take, put the line out of step:
// before the next request it is drained until no frame has come for six read waits after the
// last request (noise does not restart that quiet), and what the device owed is forgotten; a
// line that keeps sending frames for two such bounds fails the request unsent, as a time-out.
// What a reply short by a byte costs: its attempt stays owed, so the retry that takes a reply
// leaves one attempt counted owed that nothing answers; until the line has been quiet for six
// read waits, the next different request whose reply has the same header fails one read wait
// and the line is drained.
//
// What can still go wrong, and how rarely:
// - Noise that holds the reply's header and then two bytes that happen to be the right CRC
//   (1 in 2^16 for each place in noise where the header matches, itself 1 in 2^24 for random
//   bytes) is taken for the reply. Noise that holds any frame with a good CRC by chance (1 in
//   2^16 for each place where a frame's length fits) is taken for a slip: one drain.
// - Noise of exactly the reply's length in one piece with all but one of its header's bytes
//   (about 1 in 22 000 random bursts of that length, for a three-byte header) is taken for its
//   reply spoilt: the attempt fails and counts as answered. When its real reply then comes
//   after the next request of the same header was sent, that request takes it.
// - A reply is taken for another request's when it comes more than six read waits after its
//   request or the reply before it (nothing is owed for it any more), or when it is a copy of
//   a reply that comes after the next request of the same header was sent; each read after
//   such a slip can take the reply of the read before it until the line pauses longer than a
//   reply takes. The bytes behind the slip are then found before the first request that
//   follows a pause of the poll, and the line is back in step after one drain.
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
