// The main client's server port: its name, sending to it, and whether it is
// there.
//
//   ipc::setServerPortName(name_from_command_line);   // "MAC_SERVER_PORT="
//   if (!ipc::hasMacQdxProcess()) QuitProcess();       // main client gone
//
// The name is process-wide and kept only here; without one set, the
// built-in default name is used. The port counts as there while a socket
// file stands under its name and no send has found that very socket
// refusing, so asking opens no connection: a main client that went away
// removes its socket, and one that died leaves a socket that the next send
// finds refusing.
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

// The socket path of the server port while it is there, else empty.
std::string serverPort();

// Forgets the stored name, so that the default is taken again.
void ResetServerPortNameForTesting();

// True while the server port is there: the main client is alive.
bool hasMacQdxProcess();

// Sends |message| to the server port within |deadline| and remembers what
// the send found of the port. |port_name| receives the name it went to.
SendStatus SendToServerPort(const PortMessage& message,
                            base::TimeDelta deadline,
                            std::string* port_name,
                            std::string* error);

}  // namespace ipc

#endif  // UTILS_IPC_SERVER_PORT_H_
