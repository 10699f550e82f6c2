// A network module built against another version of its interface: its
// socket entry must never be called.
#include "modules/NetSocket.h"

#include <cstdlib>

extern "C" {

Q_DECL_EXPORT int hygrobench_net_version()
{
    return kNetModuleVersion + 1;
}

Q_DECL_EXPORT NetSocket *hygrobench_net_socket()
{
    std::abort();
}

}
