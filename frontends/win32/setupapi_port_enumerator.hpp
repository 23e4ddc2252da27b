#pragma once

#include <vector>

#include "serial/port_enumerator.hpp"

namespace dm::win32 {

// The present COM ports as the Windows device setup interface lists them:
// every device offering the COM-port interface, with its friendly name.
//
// Where SetupAPI lists no COM-port interface at all although the system has
// serial ports (Wine, some virtual-port drivers), the ports mapped under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM are listed instead, named
// "Serial Port (COMn)", so that the user still finds them.
class SetupApiPortEnumerator final : public PortEnumerator {
public:
    std::vector<Text> presentFriendlyNames() override;

    static std::vector<Text> setupApiFriendlyNames();
    static std::vector<Text> serialCommFriendlyNames();
};

}  // namespace dm::win32
