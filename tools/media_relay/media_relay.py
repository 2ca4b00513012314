#!/usr/bin/python3
"""Stand-in media relay of the family's rooms, for the loopback media engine.

Members of one room (room id and key) say hello with their member id; the
relay acknowledges a member of the room's member list and from then on
forwards each of their audio and video datagrams to every other member of
that room, never back to the sender. A hello under a member id the list
does not hold gets no answer, and a list that arrives drops members it
does not name. A room no list names (a relay a test runs on its own)
admits any member id.
A datagram is forwarded only when it comes from the address that said hello
under that member id and room, so no one can speak for a member or reach a
room without joining it. A member that sends bye, or is silent for
--idle-seconds, leaves.

Datagram header (28 bytes, big-endian): magic "LMR1", kind (1 hello, 2 ack,
3 audio, 4 video, 5 bye), flags, reserved (2), room id (4), room key (8),
member id (4), sequence (4); the payload follows and is not read here.

The member lists come from --room ROOM_ID:ROOM_KEY:MEMBER,MEMBER,... on the
command line and from the signalling stand-in, which tells the relay of the
members it lets into a room over a TCP control connection on the relay's
own host and port number, one JSON object per line:
    {"op": "members", "room_id": n, "room_key": n, "members": [n, ...]}
answered by {"ok": true}. Members told of are added; none is taken away.

    media_relay.py --host 127.0.0.5 --port 0 [--room 500:600:1,2]
prints "media_relay listening on HOST:PORT" once it is ready.

The relay counts what it receives, forwards and drops: datagrams its own
rules turn away and datagrams the kernel dropped because the receive queue
was full. It prints the counts as one line,
    media_relay counts: received N forwarded N dropped N kernel_dropped N
when it ends (SIGTERM, SIGINT) and on SIGUSR1; the control connection
answers {"op": "counts"} with the same figures.
"""

import argparse
import asyncio
import json
import os
import signal
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test_support"))
import stand_in_ports  # noqa: E402

HEADER = struct.Struct(">4sBBHIQII")
MAGIC = b"LMR1"
HELLO, ACK, AUDIO, VIDEO, BYE = 1, 2, 3, 4, 5
MAX_DATAGRAM = 60 * 1024 - 1
# A room of 16 members at 25 fps sends bursts of video far larger than the
# default receive queue; the kernel caps the request at net.core.rmem_max.
SOCKET_BUFFER = 16 * 1024 * 1024


class Relay(asyncio.DatagramProtocol):
    def __init__(self, sock, idle_seconds, allowed):
        self.sock = sock  # the bound socket itself: sendto without the transport's checks
        self.idle_seconds = idle_seconds
        self.allowed = allowed  # (room_id, room_key) -> set of member ids
        self.rooms = {}      # (room_id, room_key) -> {member_id: [addr, last_seen]}
        self.transport = None
        self.inode = None
        self.received = 0
        self.dropped = 0
        self.forwarded = 0
        # Sweeping every room on each datagram costs more than the
        # forwarding itself in a large room; a sender's own idle time is
        # still checked on each datagram.
        self.sweep_interval = min(0.25, idle_seconds / 10)
        self.next_sweep = 0.0

    def connection_made(self, transport):
        self.transport = transport
        for option in (socket.SO_RCVBUF, socket.SO_SNDBUF):
            try:
                self.sock.setsockopt(socket.SOL_SOCKET, option, SOCKET_BUFFER)
            except OSError:
                pass
        self.inode = os.fstat(self.sock.fileno()).st_ino

    def kernel_dropped(self):
        """The receive-queue drops the kernel counted for this socket."""
        if self.inode is None:
            return 0
        for table in ("/proc/net/udp", "/proc/net/udp6"):
            try:
                with open(table) as lines:
                    next(lines, None)
                    for line in lines:
                        fields = line.split()
                        if len(fields) >= 13 and fields[9] == str(self.inode):
                            return int(fields[12])
            except (OSError, ValueError):
                continue
        return 0

    def counts(self):
        return {"received": self.received, "forwarded": self.forwarded,
                "dropped": self.dropped, "kernel_dropped": self.kernel_dropped()}

    def counts_line(self):
        counts = self.counts()
        return ("media_relay counts: received {received} forwarded {forwarded} "
                "dropped {dropped} kernel_dropped {kernel_dropped}".format(**counts))

    def send(self, data, addr):
        try:
            self.sock.sendto(data, addr)
        except BlockingIOError:
            # A full send queue: the transport keeps it until there is room.
            self.transport.sendto(data, addr)
        except OSError:
            self.dropped += 1
            return
        self.forwarded += 1

    def datagram_received(self, data, addr):
        self.received += 1
        if len(data) < HEADER.size or len(data) > MAX_DATAGRAM:
            self.dropped += 1
            return
        magic, kind, _flags, _reserved, room_id, room_key, member_id, _seq = \
            HEADER.unpack_from(data)
        if magic != MAGIC:
            self.dropped += 1
            return
        room = (room_id, room_key)
        now = time.monotonic()
        if now >= self.next_sweep:
            self.expire(now)
            self.next_sweep = now + self.sweep_interval
        if kind == HELLO:
            allowed = self.allowed.get(room)
            if allowed is not None and member_id not in allowed:
                self.dropped += 1
                return
            members = self.rooms.setdefault(room, {})
            members[member_id] = [addr, now]
            ack = HEADER.pack(MAGIC, ACK, 0, 0, room_id, room_key, member_id, 0)
            self.transport.sendto(ack, addr)
            return
        members = self.rooms.get(room)
        entry = members.get(member_id) if members else None
        if entry is not None and now - entry[1] > self.idle_seconds:
            del members[member_id]
            if not members:
                del self.rooms[room]
            entry = None
        if entry is None or entry[0] != addr:
            self.dropped += 1
            return
        entry[1] = now
        if kind == BYE:
            del members[member_id]
            if not members:
                del self.rooms[room]
            return
        if kind not in (AUDIO, VIDEO):
            self.dropped += 1
            return
        for other_id, (other_addr, seen) in members.items():
            if other_id != member_id and now - seen <= self.idle_seconds:
                self.send(data, other_addr)

    def admit(self, room, members):
        """Adds |members| to |room|'s list; those in the room it does not
        name leave."""
        allowed = self.allowed.setdefault(room, set())
        allowed.update(members)
        joined = self.rooms.get(room, {})
        for member_id in [m for m in joined if m not in allowed]:
            del joined[member_id]
        if room in self.rooms and not joined:
            del self.rooms[room]

    def expire(self, now):
        for room in list(self.rooms):
            members = self.rooms[room]
            for member_id in [m for m, (_a, seen) in members.items()
                              if now - seen > self.idle_seconds]:
                del members[member_id]
            if not members:
                del self.rooms[room]


def parse_room(text):
    """ROOM_ID:ROOM_KEY:MEMBER,MEMBER,... as ((room_id, room_key), {members})."""
    room_id, room_key, members = text.split(":")
    return ((int(room_id) & 0xFFFFFFFF, int(room_key) & 0xFFFFFFFFFFFFFFFF),
            {int(m) & 0xFFFFFFFF for m in members.split(",") if m})


async def serve_control(relay, reader, writer):
    try:
        while True:
            line = await reader.readline()
            if not line:
                break
            try:
                request = json.loads(line)
                if request["op"] == "counts":
                    writer.write((json.dumps(dict(relay.counts(), ok=True)) + "\n").encode())
                    await writer.drain()
                    continue
                if request["op"] != "members":
                    raise ValueError("unknown op " + str(request["op"]))
                room = (int(request["room_id"]) & 0xFFFFFFFF,
                        int(request["room_key"]) & 0xFFFFFFFFFFFFFFFF)
                relay.admit(room, {int(m) & 0xFFFFFFFF for m in request["members"]})
                answer = {"ok": True}
            except (ValueError, KeyError, TypeError) as error:
                answer = {"ok": False, "error": str(error)}
            writer.write((json.dumps(answer) + "\n").encode())
            await writer.drain()
    finally:
        writer.close()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.5")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    parser.add_argument("--room", action="append", default=[], type=parse_room,
                        help="ROOM_ID:ROOM_KEY:MEMBER,MEMBER,... a room and its members")
    args = parser.parse_args()
    allowed = {}
    for room, members in args.room:
        allowed.setdefault(room, set()).update(members)
    loop = asyncio.get_running_loop()
    # The control connection listens on the same port number over TCP.
    try:
        udp, tcp = stand_in_ports.sockets_on_one_port(
            [(args.host, socket.SOCK_DGRAM), (args.host, socket.SOCK_STREAM)], args.port)
    except OSError as e:
        raise SystemExit("media_relay: no port for both UDP and TCP: %s" % e)
    udp.setblocking(False)
    transport, relay = await loop.create_datagram_endpoint(
        lambda: Relay(udp, args.idle_seconds, allowed), sock=udp)
    host, port = transport.get_extra_info("sockname")[:2]
    control = await asyncio.start_server(
        lambda r, w, relay=relay: serve_control(relay, r, w), sock=tcp)
    print(f"media_relay listening on {host}:{port}", flush=True)
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    loop.add_signal_handler(signal.SIGUSR1, lambda: print(relay.counts_line(), flush=True))
    async with control:
        await stop.wait()
    print(relay.counts_line(), flush=True)
    transport.close()


if __name__ == "__main__":
    asyncio.run(main())
