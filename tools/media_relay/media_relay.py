#!/usr/bin/python3
"""Stand-in media relay of the family's rooms, for the loopback media engine.

Members of one room (room id and key) say hello with their member id; the
relay acknowledges and from then on forwards each of their audio and video
datagrams to every other member of that room, never back to the sender.
A datagram is forwarded only when it comes from the address that said hello
under that member id and room, so no one can speak for a member or reach a
room without joining it. A member that sends bye, or is silent for
--idle-seconds, leaves.

Datagram header (28 bytes, big-endian): magic "LMR1", kind (1 hello, 2 ack,
3 audio, 4 video, 5 bye), flags, reserved (2), room id (4), room key (8),
member id (4), sequence (4); the payload follows and is not read here.

    media_relay.py --host 127.0.0.5 --port 0
prints "media_relay listening on HOST:PORT" once it is ready.
"""

import argparse
import asyncio
import struct
import sys
import time

HEADER = struct.Struct(">4sBBHIQII")
MAGIC = b"LMR1"
HELLO, ACK, AUDIO, VIDEO, BYE = 1, 2, 3, 4, 5
MAX_DATAGRAM = 60 * 1024 - 1


class Relay(asyncio.DatagramProtocol):
    def __init__(self, idle_seconds):
        self.idle_seconds = idle_seconds
        self.rooms = {}      # (room_id, room_key) -> {member_id: [addr, last_seen]}
        self.transport = None
        self.dropped = 0
        self.forwarded = 0

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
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
        self.expire(now)
        if kind == HELLO:
            members = self.rooms.setdefault(room, {})
            members[member_id] = [addr, now]
            ack = HEADER.pack(MAGIC, ACK, 0, 0, room_id, room_key, member_id, 0)
            self.transport.sendto(ack, addr)
            return
        members = self.rooms.get(room)
        entry = members.get(member_id) if members else None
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
        for other_id, (other_addr, _seen) in members.items():
            if other_id != member_id:
                self.transport.sendto(data, other_addr)
                self.forwarded += 1

    def expire(self, now):
        for room in list(self.rooms):
            members = self.rooms[room]
            for member_id in [m for m, (_a, seen) in members.items()
                              if now - seen > self.idle_seconds]:
                del members[member_id]
            if not members:
                del self.rooms[room]


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.5")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    args = parser.parse_args()
    loop = asyncio.get_running_loop()
    transport, _protocol = await loop.create_datagram_endpoint(
        lambda: Relay(args.idle_seconds), local_addr=(args.host, args.port))
    host, port = transport.get_extra_info("sockname")[:2]
    print(f"media_relay listening on {host}:{port}", flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
