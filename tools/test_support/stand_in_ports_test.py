#!/usr/bin/python3
"""Tests of stand_in_ports: one port on several addresses, drawn again
where another program holds it, and the taker of ports found free."""

import errno
import http.client
import http.server
import os
import socket
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import stand_in_ports  # noqa: E402
import test_time  # noqa: E402

STREAM = socket.SOCK_STREAM
DGRAM = socket.SOCK_DGRAM


def can_bind(address, port, kind=STREAM):
    """Whether another program could bind |address|:|port| now, as a
    server binds (SO_REUSEADDR)."""
    with socket.socket(socket.AF_INET, kind) as sock:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind((address, port))
            if kind == STREAM:
                sock.listen(1)
        except OSError:
            return False
        return True


def listener(address, port):
    sock = socket.socket()
    sock.bind((address, port))
    sock.listen(1)
    return sock


class BindsCounted:
    """Counts the binds of sockets_on_one_port(); |after_first_draw| runs
    once the first endpoint of each draw is bound, with its port."""

    def __init__(self, after_first_draw=None):
        self.calls = []
        self._after = after_first_draw
        self._original = stand_in_ports._bound

    def __enter__(self):
        def bound(address, kind, port, backlog):
            sock = self._original(address, kind, port, backlog)
            self.calls.append((address, port))
            if port == 0 and self._after:
                self._after(sock.getsockname()[1])
            return sock
        stand_in_ports._bound = bound
        return self

    def __exit__(self, *exc):
        stand_in_ports._bound = self._original

    def draws(self):
        return sum(1 for _, port in self.calls if port == 0)


class SocketsOnOnePortTest(unittest.TestCase):
    def test_every_endpoint_is_at_the_port_the_system_gave_the_first(self):
        sockets = stand_in_ports.sockets_on_one_port(
            [("127.0.0.1", STREAM), ("127.0.0.2", STREAM), ("127.0.0.2", DGRAM)])
        try:
            port = sockets[0].getsockname()[1]
            self.assertNotEqual(0, port)
            self.assertEqual([("127.0.0.1", port), ("127.0.0.2", port), ("127.0.0.2", port)],
                             [s.getsockname() for s in sockets])
            for address in ("127.0.0.1", "127.0.0.2"):
                socket.create_connection((address, port), timeout=test_time.scaled()).close()
            self.assertFalse(can_bind("127.0.0.2", port, DGRAM))
        finally:
            for sock in sockets:
                sock.close()

    def test_a_number_taken_on_a_later_address_is_drawn_again(self):
        # Another program holds the first number drawn on 127.0.0.3.
        taken = []

        def take_the_first(port):
            if not taken:
                taken.append((port, listener("127.0.0.3", port)))

        with BindsCounted(take_the_first) as binds:
            sockets = stand_in_ports.sockets_on_one_port(
                [("127.0.0.2", STREAM), ("127.0.0.3", STREAM)])
        port_taken, other = taken[0]
        try:
            port = sockets[0].getsockname()[1]
            self.assertEqual(2, binds.draws())
            self.assertNotEqual(port_taken, port)
            self.assertEqual([("127.0.0.2", port), ("127.0.0.3", port)],
                             [s.getsockname() for s in sockets])
            # The number given up was held only while the draw went on.
            self.assertTrue(can_bind("127.0.0.2", port_taken))
        finally:
            other.close()
            for sock in sockets:
                sock.close()

    def test_draws_that_never_fit_end_after_a_bounded_number(self):
        # An address named twice: the second bind always finds the number
        # taken.
        with BindsCounted() as binds, self.assertRaises(OSError) as caught:
            stand_in_ports.sockets_on_one_port([("127.0.0.2", STREAM), ("127.0.0.2", STREAM)])
        self.assertEqual(errno.EADDRINUSE, caught.exception.errno)
        self.assertIn("127.0.0.2", str(caught.exception))
        self.assertEqual(stand_in_ports.PORT_DRAWS, binds.draws())
        # Nothing stays held.
        for address, port in binds.calls:
            if port == 0:
                continue
            self.assertTrue(can_bind(address, port), port)

    def test_a_fixed_port_is_tried_once(self):
        other = listener("127.0.0.3", 0)
        port = other.getsockname()[1]
        try:
            with BindsCounted() as binds, self.assertRaises(OSError) as caught:
                stand_in_ports.sockets_on_one_port([("127.0.0.2", STREAM), ("127.0.0.3", STREAM)],
                                                   port)
            self.assertEqual(errno.EADDRINUSE, caught.exception.errno)
            self.assertEqual([("127.0.0.2", port)], binds.calls)
            self.assertTrue(can_bind("127.0.0.2", port))
        finally:
            other.close()

    def test_another_bind_error_ends_the_draw_at_once(self):
        # 192.0.2.1 (documentation) is no address of this machine.
        with BindsCounted() as binds, self.assertRaises(OSError) as caught:
            stand_in_ports.sockets_on_one_port([("127.0.0.2", STREAM), ("192.0.2.1", STREAM)])
        self.assertEqual(errno.EADDRNOTAVAIL, caught.exception.errno)
        self.assertEqual(1, binds.draws())
        self.assertTrue(can_bind("127.0.0.2", binds.calls[0][1] or 0))

    def test_a_server_serves_on_the_socket_it_is_given(self):
        class Hello(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = b"%s:%d" % (self.server.server_name.encode(), self.server.server_port)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        [sock] = stand_in_ports.sockets_on_one_port([("127.0.0.2", STREAM)])
        server = stand_in_ports.serve_on(http.server.ThreadingHTTPServer, sock, Hello)
        port = sock.getsockname()[1]
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.assertEqual(("127.0.0.2", port), server.server_address)
            conn = http.client.HTTPConnection("127.0.0.2", port, timeout=test_time.scaled())
            conn.request("GET", "/")
            self.assertEqual(b"127.0.0.2:%d" % port, conn.getresponse().read())
            conn.close()
        finally:
            server.shutdown()
            server.server_close()
            thread.join()


class TakenOnceFoundFreeTest(unittest.TestCase):
    def test_the_port_found_is_never_free_before_the_taker_listens(self):
        with stand_in_ports.taken_once_found_free() as taker:
            # Another program tries the port in the moment between the
            # finder's close and the take.
            free_in_between = []
            take = taker.take

            def late_take(*args):
                free_in_between.append(can_bind("127.0.0.1", port))
                return take(*args)
            taker.take = late_take
            finder = socket.socket()
            finder.bind(("127.0.0.1", 0))
            port = finder.getsockname()[1]
            self.assertFalse(can_bind("127.0.0.1", port))
            finder.close()
            self.assertEqual([False], free_in_between)
            self.assertFalse(can_bind("127.0.0.1", port))
            socket.create_connection(("127.0.0.1", port), timeout=test_time.scaled()).close()
            self.assertEqual([port], taker.ports)
        self.assertTrue(can_bind("127.0.0.1", port))

    def test_a_socket_that_listens_or_connects_keeps_its_port(self):
        with stand_in_ports.taken_once_found_free() as taker:
            server = socket.socket()
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            port = server.getsockname()[1]
            client = socket.socket()
            client.bind(("127.0.0.1", 0))
            client.connect(("127.0.0.1", port))
            accepted, _ = server.accept()
            # Only the server listens: nothing holds its port beside it.
            client.sendall(b"x")
            self.assertEqual(b"x", accepted.recv(1))
            for sock in (accepted, client, server):
                sock.close()
            self.assertEqual([], taker.ports)


if __name__ == "__main__":
    unittest.main()
