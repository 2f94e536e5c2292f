// A TCP port on 127.0.0.1 for a private server a test starts (a CUPS daemon).
#pragma once

namespace peldo_test {

// A port on the loopback interface that nothing listens on, as the kernel
// chose it; 0 when none could be had.
int FreePort();

}  // namespace peldo_test
