// Line settings of a tty through TCGETS2, which reports any speed (56000 included).
// Kept apart: <asm/termbits.h> and glibc's <termios.h> cannot share a translation unit.
#include "line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace hmisim::detail {

bool readLine(int fd, LineSettings& out)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    out.baud = t.c_ospeed;
    out.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    switch (t.c_cflag & CSIZE) {
    case CS5: out.dataBits = 5; break;
    case CS6: out.dataBits = 6; break;
    case CS7: out.dataBits = 7; break;
    default: out.dataBits = 8; break;
    }
    out.parity = (t.c_cflag & PARENB) != 0;
    return true;
}

}  // namespace hmisim::detail
