// The server environment ("docker") the client works against: one
// process-wide text, empty at start. The setting manager stores it when it
// loads its settings and when a docker is selected; the protocol tasks copy
// it into the head of every CGI request.
//
//   network::SetCurrentDockerId(stored_id);
//   head.set_docker(network::GetCurrentDockerId());
//
// Threading: any thread; the text is guarded by a lock because the writer
// and the readers run on different client threads.

#ifndef NETWORK_CURRENT_DOCKER_ID_H_
#define NETWORK_CURRENT_DOCKER_ID_H_

#include <string>

namespace network {

void SetCurrentDockerId(const std::string& docker_id);
std::string GetCurrentDockerId();

}  // namespace network

#endif  // NETWORK_CURRENT_DOCKER_ID_H_
