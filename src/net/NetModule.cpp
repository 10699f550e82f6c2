// The network module's entries, the only symbols it exports.
#include "modules/NetSocket.h"
#include "net/QtNetSocket.h"

extern "C" {

Q_DECL_EXPORT int hygrobench_net_version()
{
    return kNetModuleVersion;
}

Q_DECL_EXPORT NetSocket *hygrobench_net_socket()
{
    return newQtNetSocket(nullptr);
}

}
