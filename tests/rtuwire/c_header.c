/* The library's header compiled as C: every function is callable from C. */
#include <rtuwire.h>

uint32_t rtuwire_from_c(void) {
    uint8_t frame[8] = {1, 6, 0, 2, 0, 1, 0, 0};
    /* No port held: each call fails without touching the line. */
    uint32_t r = modbus_rd(1, 0, 1);        /* 2 */
    r += modbus_wr(1, 2, 1);                /* 0 */
    r += modbus_buf_wr(frame, 6);           /* 0, CRC E9 CA written at 6 and 7 */
    r += (uint32_t)close_comm();            /* 0 */
    r += bit_set(0, 3) + low(0x1234) + high(0x1234) + modbus_store(0, 0x100);
    return frame[6] == 0xE9 && frame[7] == 0xCA ? r : 0;
}
