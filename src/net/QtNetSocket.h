#pragma once

#include "modules/NetSocket.h"

// The network module's socket, over Qt's TCP socket; the tests of the links
// make it directly, as TcpLink's socket factory. Never fails.
NetSocket *newQtNetSocket(QString *error);
