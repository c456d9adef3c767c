// Test helper: speeds without a Bxxx constant through termios2 (kept apart from <termios.h>).
#include "PtyMaster.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

bool setOtherSpeed(int fd, unsigned baud, bool twoStopBits)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~(CBAUD | CSTOPB);
    t.c_cflag |= BOTHER;
    if (twoStopBits)
        t.c_cflag |= CSTOPB;
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &t) == 0;
}
