#pragma once

#include <sys/ioctl.h>
#include <termios.h>

namespace sim {

// The kernel's struct termios2 (asm-generic layout), which carries any rate
// (14400 has no B constant): glibc's termios cannot, and <asm/termbits.h>
// clashes with <termios.h>.
struct KernelTermios2
{
    tcflag_t iflag, oflag, cflag, lflag;
    cc_t line;
    cc_t cc[19];
    speed_t ispeed, ospeed;
};

constexpr tcflag_t kRateBits = 0010017;  // CBAUD
constexpr tcflag_t kOtherRate = 0010000; // BOTHER: the rate is ispeed / ospeed

// TCGETS2 and TCSETS2; false when the ioctl fails.
inline bool getTermios2(int fd, KernelTermios2 &tio)
{
    return ::ioctl(fd, _IOR('T', 0x2A, KernelTermios2), &tio) == 0;
}
inline bool setTermios2(int fd, const KernelTermios2 &tio)
{
    return ::ioctl(fd, _IOW('T', 0x2B, KernelTermios2), &tio) == 0;
}

} // namespace sim
