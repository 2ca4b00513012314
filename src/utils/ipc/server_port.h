// The main client's server port: its name and whether it answers.
//
//   ipc::setServerPortName(name_from_command_line);   // "MAC_SERVER_PORT="
//   if (!ipc::hasMacQdxProcess()) QuitProcess();       // main client gone
//
// The name is process-wide; without one set, the built-in default name is
// used. Each lookup connects anew: the port counts as present while its
// socket accepts a connection.
//
// Threading: any thread.

#ifndef UTILS_IPC_SERVER_PORT_H_
#define UTILS_IPC_SERVER_PORT_H_

#include <string>

#include "utils/ipc/port_transport.h"

namespace ipc {

// The application-group prefix of the main client followed by the server's
// own name.
extern const char kDefaultServerPortName[];

void setServerPortName(const std::string& name);

// The stored name; the first call without one stores the default.
std::string serverPortName();

// A connection to the server port, or an invalid one when no port of that
// name accepts one within |deadline|.
PortConnection serverPort(base::TimeTicks deadline);
PortConnection serverPort();

// Forgets the stored name, so that the default is taken again.
void ResetServerPortNameForTesting();

// True while the server port accepts a connection: the main client is alive.
bool hasMacQdxProcess();

}  // namespace ipc

#endif  // UTILS_IPC_SERVER_PORT_H_
