#include "platform/Pty.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

// On a pty master the termios ioctls act on the slave's settings, so this is the speed
// the program set on its end, custom rates (BOTHER) included.
int Termios2OutputSpeed(int fd)
{
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return static_cast<int>(settings.c_ospeed);
}
