/*
 * Finds the machine's current default route by dumping the kernel's links and routes, and posts a
 * callback when that route changes. One socket carries dump requests and answers under
 * request_lock_; the other only signals that something changed. On such a signal the notifier
 * thread empties the event socket, runs the same dump as CurrentStatus() and compares the result
 * with last_route_. StartNotifier() fills the shared fields before that thread exists, and
 * StopNotifier() clears them after joining it, so they need no lock.
 */
#include "reachability/netlink_reachability.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "reachability/route_status.h"

namespace reachability {

namespace {

// Large enough for any dump batch the kernel sends (it caps them at 32 KiB).
constexpr size_t kReceiveBufferBytes = 64 * 1024;

// Returns a descriptor the caller must close, or -1. With |groups| 0 the socket joins no multicast
// group and gets no change events. The port id in |local| stays 0, which lets the kernel assign a
// unique one, so several route sockets can coexist in one process.
int OpenRouteSocket(uint32_t groups) {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) {
    LOG(ERROR) << "reachability: cannot open a route socket, errno " << errno;
    return -1;
  }
  sockaddr_nl local = {};
  local.nl_family = AF_NETLINK;
  local.nl_groups = groups;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    LOG(ERROR) << "reachability: cannot bind a route socket, errno " << errno;
    close(fd);
    return -1;
  }
  return fd;
}

// Walks the attributes that follow a message body of |body_size| bytes.
template <typename Visit>
void ForEachAttribute(const nlmsghdr& header, size_t body_size, Visit visit) {
  const size_t offset = NLMSG_LENGTH(body_size);
  if (header.nlmsg_len < offset)
    return;
  const rtattr* attribute = reinterpret_cast<const rtattr*>(
      reinterpret_cast<const char*>(&header) + NLMSG_ALIGN(offset));
  // Signed, because RTA_NEXT subtracts each aligned attribute length and RTA_OK must see when
  // nothing is left. A route message of 44 bytes has a 16-byte header and a 12-byte body, which
  // leaves 16 bytes: two attributes with 4-byte values.
  int remaining = static_cast<int>(header.nlmsg_len) - static_cast<int>(NLMSG_ALIGN(offset));
  for (; RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining))
    visit(*attribute);
}

bool ReadLink(const nlmsghdr& header, LinkState* link) {
  if (header.nlmsg_type != RTM_NEWLINK || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
    return false;
  const ifinfomsg* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
  link->index = info->ifi_index;
  link->up = (info->ifi_flags & IFF_UP) != 0;
  link->loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
  // A message without a name attribute must leave an empty name, not the one |link| held before.
  link->name.clear();
  ForEachAttribute(header, sizeof(ifinfomsg), [link](const rtattr& attribute) {
    if (attribute.rta_type != IFLA_IFNAME)
      return;
    const char* name = static_cast<const char*>(RTA_DATA(&attribute));
    // The payload counts the terminating NUL, so "eth0" arrives as 5 bytes and gives 4 characters;
    // strnlen also stops at the payload's end if no NUL is there.
    link->name.assign(name, strnlen(name, RTA_PAYLOAD(&attribute)));
  });
  return true;
}

// Appends the next hops of |header| when it is a unicast default route of
// the main table.
void ReadDefaultRoute(const nlmsghdr& header, std::vector<DefaultRoute>* routes) {
  if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
    return;
  const rtmsg* route = static_cast<const rtmsg*>(NLMSG_DATA(&header));
  // A destination prefix of length 0 matches every address, which is what makes a route the
  // default one.
  if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
    return;
  if (route->rtm_family != AF_INET && route->rtm_family != AF_INET6)
    return;
  // The header field has only 8 bits; RTA_TABLE carries the full 32-bit table number and replaces
  // it when present.
  uint32_t table = route->rtm_table;
  uint32_t metric = 0;
  int interface_index = 0;
  std::string gateway;
  std::vector<int> hops;
  ForEachAttribute(header, sizeof(rtmsg), [&](const rtattr& attribute) {
    const size_t size = RTA_PAYLOAD(&attribute);
    switch (attribute.rta_type) {
      case RTA_TABLE:
        if (size >= sizeof(uint32_t))
          memcpy(&table, RTA_DATA(&attribute), sizeof(uint32_t));
        break;
      case RTA_PRIORITY:
        if (size >= sizeof(uint32_t))
          memcpy(&metric, RTA_DATA(&attribute), sizeof(uint32_t));
        break;
      case RTA_OIF:
        if (size >= sizeof(int))
          memcpy(&interface_index, RTA_DATA(&attribute), sizeof(int));
        break;
      // Kept as raw address bytes, 4 for IPv4 and 16 for IPv6.
      case RTA_GATEWAY:
        if (size <= 16)
          gateway.assign(static_cast<const char*>(RTA_DATA(&attribute)), size);
        break;
      case RTA_MULTIPATH: {
        const char* cursor = static_cast<const char*>(RTA_DATA(&attribute));
        size_t left = size;
        while (left >= sizeof(rtnexthop)) {
          const rtnexthop* hop = reinterpret_cast<const rtnexthop*>(cursor);
          // An entry shorter than its own header would stall the walk, and one longer than |left|
          // would lead it past the attribute.
          if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > left)
            break;
          hops.push_back(hop->rtnh_ifindex);
          const size_t step = RTNH_ALIGN(hop->rtnh_len);
          // Tested before the subtraction because |left| is unsigned and alignment can step past
          // the end. Two 16-byte hops start with 32 left; the first leaves 16, and the second
          // stops here.
          if (step >= left)
            break;
          cursor += step;
          left -= step;
        }
        break;
      }
      default:
        break;
    }
  });
  // Only decided after the walk, since RTA_TABLE may have changed the table.
  if (table != RT_TABLE_MAIN)
    return;
  // Index 0 is no interface: the route had no RTA_OIF, as with a multipath route, whose hops
  // follow with the route's shared metric.
  if (interface_index != 0)
    routes->push_back({interface_index, metric, gateway});
  for (int hop : hops)
    routes->push_back({hop, metric});
}

}  // namespace

// Elements of uint32_t give the buffer the 4-byte alignment that netlink headers need;
// DumpLocked() turns the element count back into bytes.
NetlinkReachability::NetlinkReachability() : receive_buffer_(kReceiveBufferBytes / sizeof(uint32_t)) {
  request_fd_ = OpenRouteSocket(0);
  event_fd_ = OpenRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
  if (request_fd_ >= 0) {
    // A kernel that never answers must not hang the caller.
    timeval timeout = {2, 0};
    // The limit holds for each receive, not for a whole dump; when it passes, recvmsg() fails and
    // DumpLocked() returns false. The event socket needs none, as it is read with MSG_DONTWAIT.
    setsockopt(request_fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  }
}

NetlinkReachability::~NetlinkReachability() {
  // Joins the thread that uses both descriptors before they are closed; otherwise it could read
  // from a closed or reused number.
  StopNotifier();
  if (request_fd_ >= 0)
    close(request_fd_);
  if (event_fd_ >= 0)
    close(event_fd_);
}

NetworkStatus NetlinkReachability::CurrentStatus() {
  return ReadChosenRoute().status;
}

ChosenRoute NetlinkReachability::ReadChosenRoute() {
  if (!is_valid())
    return ChosenRoute();
  std::vector<LinkState> links;
  std::vector<DefaultRoute> routes;
  // Held over both dumps, so that two callers never take each other's answers from the shared
  // socket.
  base::AutoLock hold(request_lock_);
  const bool read = DumpLocked(RTM_GETLINK,
                               [&links](const nlmsghdr& header) {
                                 LinkState link;
                                 if (ReadLink(header, &link))
                                   links.push_back(std::move(link));
                               }) &&
                    DumpLocked(RTM_GETROUTE, [&routes](const nlmsghdr& header) {
                      ReadDefaultRoute(header, &routes);
                    });
  // A partial reading could name a wrong route, so a failure in either dump counts as no route.
  if (!read)
    return ChosenRoute();
  return ChooseDefaultRoute(links, routes);
}

bool NetlinkReachability::DumpLocked(uint16_t type,
                                     const std::function<void(const nlmsghdr&)>& each) {
  // |each| runs with this lock held, so it must not start another dump.
  request_lock_.AssertAcquired();
  struct {
    nlmsghdr header;
    // Large enough for the body of either request; both begin with the
    // family byte.
    union {
      ifinfomsg link;
      rtmsg route;
    } body;
  } request;
  // The zeroed family byte is AF_UNSPEC, so one route dump covers both IPv4 and IPv6.
  memset(&request, 0, sizeof(request));
  const size_t body_size = type == RTM_GETLINK ? sizeof(ifinfomsg) : sizeof(rtmsg);
  request.header.nlmsg_len = NLMSG_LENGTH(body_size);
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  // A dump that was given up may still have answers queued on this socket; the new number lets the
  // loop below skip them.
  request.header.nlmsg_seq = ++sequence_;
  const uint32_t sequence = request.header.nlmsg_seq;

  sockaddr_nl kernel = {};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = sendto(request_fd_, &request, request.header.nlmsg_len, 0,
                  reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    LOG(ERROR) << "reachability: dump request " << type << " failed, errno " << errno;
    return false;
  }

  char* buffer = reinterpret_cast<char*>(receive_buffer_.data());
  const size_t capacity = receive_buffer_.size() * sizeof(uint32_t);
  for (;;) {
    sockaddr_nl from = {};
    iovec io = {buffer, capacity};
    msghdr message = {};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    const ssize_t received = recvmsg(request_fd_, &message, 0);
    if (received < 0) {
      if (errno == EINTR)
        continue;
      LOG(ERROR) << "reachability: dump " << type << " not answered, errno " << errno;
      return false;
    }
    // The cut-off part of a datagram is lost for good, so the table would have gaps.
    if (message.msg_flags & MSG_TRUNC) {
      LOG(ERROR) << "reachability: dump " << type << " answer truncated";
      return false;
    }
    if (from.nl_pid != 0)
      continue;  // only the kernel answers dumps
    int remaining = static_cast<int>(received);
    for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer);
         NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_seq != sequence)
        continue;  // a late answer to an earlier request
      // A dump may span several datagrams; only this message ends it, and until then the outer
      // loop receives again.
      if (header->nlmsg_type == NLMSG_DONE)
        return true;
      if (header->nlmsg_type == NLMSG_ERROR) {
        LOG(ERROR) << "reachability: dump " << type << " refused by the kernel";
        return false;
      }
      each(*header);
    }
  }
}

// Replaces a running notifier, if there is one. The callback is later posted to the thread that
// calls this, which is why that thread needs a task runner.
bool NetlinkReachability::StartNotifier(const ChangedCallback& callback) {
  StopNotifier();
  if (!is_valid())
    return false;
  if (!base::ThreadTaskRunnerHandle::IsSet()) {
    LOG(ERROR) << "reachability: the notifier needs a thread with a message loop";
    return false;
  }
  owner_runner_ = base::ThreadTaskRunnerHandle::Get();
  callback_ = callback;
  // The baseline for the first comparison. The event socket has been in its groups since
  // construction, so a change after this reading waits in its queue until the watch starts.
  last_route_ = ReadChosenRoute();
  notifier_thread_.reset(new base::Thread("Reachability"));
  if (!notifier_thread_->StartWithOptions(
          base::Thread::Options(base::MessageLoop::TYPE_IO, 0))) {
    LOG(ERROR) << "reachability: cannot start the notifier thread";
    notifier_thread_.reset();
    return false;
  }
  // Unretained holds because StopNotifier(), also called by the destructor, joins the thread
  // before the object goes away.
  notifier_thread_->task_runner()->PostTask(
      FROM_HERE, base::Bind(&NetlinkReachability::StartWatching, base::Unretained(this)));
  return true;
}

void NetlinkReachability::StopNotifier() {
  if (!notifier_thread_)
    return;
  // The watch belongs to the notifier thread: end it there, then join.
  notifier_thread_->task_runner()->PostTask(
      FROM_HERE, base::Bind(&NetlinkReachability::StopWatching, base::Unretained(this)));
  // Stop() runs the tasks already queued, StopWatching() among them, before it joins. The fields
  // below may be cleared only after that, as the notifier thread reads them.
  notifier_thread_->Stop();
  notifier_thread_.reset();
  callback_.Reset();
  owner_runner_ = nullptr;
}

void NetlinkReachability::StartWatching() {
  watch_.reset(new base::MessageLoopForIO::FileDescriptorWatcher(FROM_HERE));
  // The watch is persistent (true): it stays armed after each event until the watcher is
  // destroyed.
  if (!base::MessageLoopForIO::current()->WatchFileDescriptor(
          event_fd_, true, base::MessageLoopForIO::WATCH_READ, watch_.get(), this)) {
    LOG(ERROR) << "reachability: cannot watch route events";
    watch_.reset();
  }
}

void NetlinkReachability::StopWatching() {
  watch_.reset();
}

void NetlinkReachability::OnFileCanReadWithoutBlocking(int fd) {
  // Drain the whole batch first: one burst of events gives one new reading.
  // The events' contents do not matter: the dump says what is true now.
  char scratch[8192];
  for (;;) {
    // The socket itself is blocking; MSG_DONTWAIT makes the last recv() fail instead of wait, and
    // that ends the loop. An event that comes after it makes the socket readable again and gets
    // its own reading.
    const ssize_t received = recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
    if (received >= 0)
      continue;
    if (errno == EINTR || errno == ENOBUFS)
      continue;  // ENOBUFS: events were lost; the new reading covers them
    break;
  }
  // A move to another default route is news even when the kind of link
  // stays (Wi-Fi to wired, a new gateway): the long links must reconnect.
  const ChosenRoute route = ReadChosenRoute();
  if (route == last_route_)
    return;
  // Stored before posting, so the next batch is compared with the route just announced.
  last_route_ = route;
  // Only reachability is passed on, so a move from one working route to another posts true again.
  owner_runner_->PostTask(FROM_HERE, base::Bind(callback_, route.status != kNotReachable));
}

// Never returns null: if a socket cannot be opened, the object still answers, with kNotReachable.
std::unique_ptr<Reachability> CreateInternetReachability() {
  return std::unique_ptr<Reachability>(new NetlinkReachability());
}

}  // namespace reachability
