#include "modules/Modules.h"

#include "modules/ModuleLoader.h"
#include "modules/NetSocket.h"

// In a file of its own, so the command line holds nothing of the trend's.
namespace modules {

NetSocket *newNetSocket(QString *error)
{
    using Make = NetSocket *(*)();
    const auto make = reinterpret_cast<Make>(resolve(QStringLiteral(HYGROBENCH_NET_MODULE),
                                                     HYGROBENCH_NET_VERSION_ENTRY, kNetModuleVersion,
                                                     HYGROBENCH_NET_SOCKET_ENTRY, error));
    return make ? make() : nullptr;
}

} // namespace modules
