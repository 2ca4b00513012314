// A request's overall deadline. The I/O time-out a task gives its
// connection bounds each wait for the peer; a peer that sends one byte
// just inside it would otherwise hold the request for as long as it
// likes. Every road (hand-made HTTP/1.1, libcurl, HTTP/2, GAP, the VoIP
// link) therefore also ends a request that is not done within a few of
// its I/O time-outs, with PROTOCOL_ERROR_TIMEOUT.
//
//   deadline_timer_.Start(FROM_HERE,
//                         base::TimeDelta::FromMilliseconds(RequestDeadlineMs(io_timeout_ms)),
//                         ...);

#ifndef NETWORK_REQUEST_DEADLINE_H_
#define NETWORK_REQUEST_DEADLINE_H_

#include <cstdint>

namespace network {

// How many I/O time-outs a whole request may take once it is sent.
constexpr int64_t kRequestDeadlineFactor = 3;

// The overall deadline, in milliseconds, of a request whose I/O time-out
// is |io_timeout_ms| (> 0).
constexpr int64_t RequestDeadlineMs(int64_t io_timeout_ms) {
  return io_timeout_ms * kRequestDeadlineFactor;
}

}  // namespace network

#endif  // NETWORK_REQUEST_DEADLINE_H_
