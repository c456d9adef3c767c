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
// The device answers the requests it receives in order, one reply each; replies of one length
// cannot be told apart by their bytes. An attempt whose reply did not come in time stays owed
// while its reply can still come. Its reply is the frame that starts with its header: for
// modbus_rd the slave, 0x03 and the byte count 2 x count; for a write its echo's slave,
// function and start (as far as the frame goes).
//
// Reply times. This device's turnaround (from before a request's write to its reply's end,
// less the reply's own time on the wire: a pause of this process only makes it longer) is
// smoothed over the replies to attempts sent with nothing owed, as a transport smooths its
// round trips. Its usual time is the smoothed turnaround plus four times its variation, at
// least plus 30 ms (the slack; two frame gaps where that is longer). The line is timed
// when 4 replies in a row came in time since the device last answered late (a reply came
// after its attempt timed out), every one took at least its bytes' wire time (a pty without a
// wire tells nothing by its times), and the usual time is within half the read wait.
// Alone: a thing that ends within its length's wire time plus the usual time after the
// attempt's request, on a timed line (while attempts are owed: no frame was counted for one
// of them since nothing was last owed), with no byte behind it for two frame gaps, nor until two
// frame gaps after its reply could still end: the reply's wire time after the request, and the
// usual time where the thing came sooner than this device's replies come (its smoothed
// turnaround less the slack), else the smoothed turnaround and four times its variation.
//
// What comes during an attempt's read, and what is done (fresh: nothing was owed before it):
//   what came                       alone              timed, not alone   untimed
//   its reply, good CRC             taken; what was    fresh: taken; owed: counted against the
//                                   owed is forgotten  oldest attempt owed it can answer, taken
//                                   (doubted a while)  when all it can answer are of this request
//   the addressed slave's           ends it; answered  ends it; stays     ends it; fresh:
//   exception frame                                    owed               answered; owed: counted
//   its header and length, bad CRC  fails at once;     noise: dropped,    fails at once; fresh:
//   (or not its own echo or count)  stays owed         the read goes on   answered; owed: stays
//   its length or more, no header,  fails at once;     noise, the read    the reply's length in
//   no frame, then a frame gap      stays owed         goes on            one piece, one header
//                                                                         byte wrong: fails at
//                                                                         once (answered when
//                                                                         fresh)
//   a whole frame with a good CRC   fails at once;     counted against the oldest attempt owed
//   that is not its reply           stays owed         that can have it, the read goes on; none
//                                                      can: out of step (untimed and fresh: it
//                                                      fails at once, out of step)
//   nothing within the read wait    -                  stays owed; out of step when a frame came
//                                                      that it could not take
// Doubted: when a reply alone was taken while attempts were owed, those that would still be
// owed had it been the oldest's late reply, for six read waits after it. A frame one of them
// can have (a fresh read's reply outside the usual time, any frame counted in an owed read or
// before a request) shows the device late after all: they are owed again, before those owed
// now, the frame is counted against the oldest, and the line is untimed. The doubt ends when
// a fresh read's own reply comes in its usual time as the first frame it sees (a device that
// answers in order owes nothing older then).
// Bytes in front of its header are skipped within the read: a stray byte in front of a reply
// costs nothing. The interval between bytes counts only from a byte its reply can start with.
//
// Before a request. Frames that came since the last read are counted against the attempts
// owed (the device answered late); with nothing owed, bytes with no frame are noise, dropped
// once none has come for two frame gaps, at most the settle (40 ms; five frame gaps where that
// is longer, 4800 Bd and below) after the request was due. Owed attempts are forgotten once
// the line has been quiet for six read waits (the longest of the request's and those of the
// attempts owed) after the last request and the last frame, and kept when the port is closed
// and the same device (under any name) opened again.
//
// Out of step: a whole frame no attempt owed can have (a slip, a doubled reply, another
// master or slave), found before a request or within a read. Before the next request the line
// is drained until no frame has come for six read waits after the last request (noise does
// not restart that quiet), and what the device owed is forgotten; a line that keeps sending
// frames for two such bounds fails the request unsent, as a time-out.
//
// What each costs (the bounds; bench_noise measures them at Timeout 2000, 9600 Bd):
//   a request the device never got       its read wait and a retry (the retry's reply alone)
//   a dropout                            each attempt its read wait; the first reply after it
//                                        alone: taken at once
//   a reply spoilt in its header or CRC  on a timed line: two frame gaps and the device's
//                                        variation, and a retry; untimed: a retry, or its
//                                        read wait
//   a reply later than usual while       its read wait (the reply is counted for a doubted
//   attempts are doubted                 attempt)
//   bytes with its header before a late  nothing: dropped as noise; the read takes its reply
//   reply; the exception frame there     ends the attempt, the late reply is counted for it
//   another slave's frame                the read goes on; one drain before the next request
//   a healthy line, a silent device      nothing beyond their round trips and time-outs
//
// What can still go wrong, and how rarely:
// - A device late for the first time, whose late reply ends within the usual time of a later
//   attempt of the same header with nothing behind it, has it taken for that attempt's (a
//   band of the usual time, about 30 ms, in each read wait); a reply it still owes then goes
//   to a later read only when it too is the first frame a fresh read sees and comes within
//   that read's usual time. A device seen late once is untimed until 4 replies in a row come
//   in time again.
// - A pause of this process longer than the slack (a loaded machine) makes a reply look late,
//   never early: the line then counts as an untimed one does, and a lost request can cost a
//   drain as it did before replies were timed.
// - On an untimed line, bytes with a fresh read's header and a bad CRC, its exception frame,
//   or one of the read's length with one header byte wrong, are taken for its reply spoilt:
//   a real reply that comes after them goes to the next read of the same header.
// - Noise that holds the reply's header and then two bytes that happen to be the right CRC
//   (1 in 2^16 for each place in noise where the header matches, itself 1 in 2^24 for random
//   bytes) is taken for the reply. Noise that holds any frame with a good CRC by chance (1 in
//   2^16 for each place where a frame's length fits) is taken for a slip: one drain.
// - A reply is taken for another request's when it comes more than six read waits after its
//   request or the reply before it (nothing is owed for it any more), or when it is a copy of
//   a reply that comes after the next request of the same header was sent; each read after
//   such a slip can take the reply of the read before it until the line pauses longer than a
//   reply takes. The bytes behind the slip are then found before the first request that
//   follows a pause of the poll, and the line is back in step after one drain.
// - Bytes still coming are given two frame gaps to complete a frame: a frame split by a
//   longer pause is dropped as noise.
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
