"""Tests of the port transport: socket folder, port names, frame reader."""

import os
import pwd
import socket
import struct
import tempfile
import unittest

import fake_program
import port_transport as pt
from other_user import needs_other_user


class SocketFolderTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.env = {"XDG_RUNTIME_DIR": self.tmp.name}
        self.folder = os.path.join(self.tmp.name, "lumora-ipc")

    def tearDown(self):
        self.tmp.cleanup()

    def test_folder_is_created_private(self):
        old = os.umask(0)
        try:
            self.assertEqual(pt.ensure_socket_folder(self.env), self.folder)
        finally:
            os.umask(old)
        self.assertEqual(os.stat(self.folder).st_mode & 0o777, 0o700)

    def test_folder_without_runtime_dir_is_per_user_in_tmp(self):
        self.assertEqual(pt.socket_folder({}), "/tmp/lumora-ipc-%d" % os.geteuid())
        self.assertEqual(pt.socket_folder({"XDG_RUNTIME_DIR": ""}),
                         "/tmp/lumora-ipc-%d" % os.geteuid())

    def test_untrusted_folders_are_refused(self):
        cases = [("group-writable", 0o770), ("world-writable", 0o703)]
        for label, mode in cases:
            with self.subTest(label):
                os.makedirs(self.folder, exist_ok=True)
                os.chmod(self.folder, mode)
                with self.assertRaisesRegex(pt.TransportError, "writable"):
                    pt.ensure_socket_folder(self.env)
        os.chmod(self.folder, 0o711)  # readable by others is fine
        pt.ensure_socket_folder(self.env)

    @needs_other_user
    def test_folder_of_another_user_is_refused(self):
        os.mkdir(self.folder, 0o700)
        try:
            os.chown(self.folder, pwd.getpwnam("nobody").pw_uid, -1)
        except (KeyError, OSError) as e:
            self.skipTest("cannot give the folder to \"nobody\": %s" % e)
        with self.assertRaisesRegex(pt.TransportError, "owned by uid"):
            pt.ensure_socket_folder(self.env)

    def test_symlink_or_file_in_place_of_folder_is_refused(self):
        target = os.path.join(self.tmp.name, "elsewhere")
        os.mkdir(target, 0o700)
        os.symlink(target, self.folder)
        with self.assertRaisesRegex(pt.TransportError, "not a directory"):
            pt.ensure_socket_folder(self.env)

    def test_port_names(self):
        pt.ensure_socket_folder(self.env)
        longest = "n" * (pt.MAX_SOCKET_PATH_BYTES - len(self.folder) - 1)
        good = ["zuv-1-0a1b2c3d", "a.b.LumoraMac.QafMachPortServerDebug", longest]
        bad = ["", "a/b", "../x", ".", "..", "nul\0", longest + "n"]
        for name in good:
            with self.subTest(name=name):
                self.assertEqual(pt.port_path(name, self.env), os.path.join(self.folder, name))
        for name in bad:
            with self.subTest(name=name):
                with self.assertRaises(pt.TransportError):
                    pt.port_path(name, self.env)

    def test_send_to_missing_port_fails_quickly(self):
        pt.ensure_socket_folder(self.env)
        with self.assertRaisesRegex(pt.TransportError, "no port"):
            pt.send_frames("nobody-listens", [b"x"], env=self.env)

    def test_live_port_is_not_taken_over_but_stale_one_is(self):
        pt.ensure_socket_folder(self.env)
        sock, path = pt.listen_on_port("p1", self.env)
        with self.assertRaisesRegex(pt.TransportError, "in use"):
            pt.listen_on_port("p1", self.env)
        sock.close()  # the file stays behind, nobody accepts
        sock2, _ = pt.listen_on_port("p1", self.env)
        sock2.close()


class FrameTest(unittest.TestCase):
    def test_encoding_matches_the_wire_format(self):
        got = pt.encode_frame([b"abc", b""], reply_port="zuv-7-00000001", message_id=9)
        self.assertEqual(got, fake_program.frame([b"abc", b""], "zuv-7-00000001", 9))
        self.assertEqual(got[:4], b"LPM1")
        self.assertEqual(struct.unpack_from("<IH", got, 4), (9, 14))

    def test_reader_byte_by_byte_and_back_to_back(self):
        one = fake_program.frame([b"package bytes", b'{"isNoti":"true"}'], "zuv-1-aa")
        two = fake_program.frame([], "")
        three = fake_program.frame([b"x" * 70000], "r")
        reader = pt.FrameReader()
        frames = []
        for i in range(len(one)):
            frames += reader.feed(one[i:i + 1])
            if i < len(one) - 1:
                self.assertEqual(frames, [])
        frames += reader.feed(two + three)
        self.assertEqual(frames, [
            (1, "zuv-1-aa", [b"package bytes", b'{"isNoti":"true"}']),
            (1, "", []),
            (1, "r", [b"x" * 70000]),
        ])
        self.assertEqual(reader.pending_bytes(), 0)

    def test_bad_magic_is_refused_at_once(self):
        for data in (b"X", b"LPM2", b"lpm1" + b"\0" * 20):
            with self.subTest(data=data):
                with self.assertRaisesRegex(pt.FrameError, "magic"):
                    pt.FrameReader().feed(data)
        reader = pt.FrameReader()
        reader.feed(fake_program.frame([b"ok"]))
        with self.assertRaisesRegex(pt.FrameError, "magic"):
            reader.feed(b"JUNK")

    def test_size_limit(self):
        frame = fake_program.frame([b"a" * 100, b"b" * 50], "port")
        exact = pt.FrameReader(max_frame_size=len(frame))
        self.assertEqual(len(exact.feed(frame)), 1)
        # One byte over is refused from the announced lengths alone.
        over = pt.FrameReader(max_frame_size=len(frame) - 1)
        with self.assertRaisesRegex(pt.FrameError, "limit"):
            over.feed(frame[:4 + 4 + 2 + 4 + 4 + 4 + 100 + 4])

    def test_oversized_announcements_are_refused_before_the_data(self):
        header = b"LPM1" + struct.pack("<IH", 1, 0)
        cases = {
            "component": header + struct.pack("<II", 1, pt.MAX_FRAME_SIZE),
            "count": header + struct.pack("<I", 0xFFFFFFFF),
            "second component": header + struct.pack("<II", 2, pt.MAX_FRAME_SIZE - 20),
        }
        for label, data in cases.items():
            with self.subTest(label):
                with self.assertRaisesRegex(pt.FrameError, "limit"):
                    pt.FrameReader().feed(data)


class PeerCredentialsTest(unittest.TestCase):
    def test_peer_of_a_socket_pair_is_this_process(self):
        a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        with a, b:
            pid, uid, gid = pt.peer_credentials(a)
        self.assertEqual((pid, uid, gid), (os.getpid(), os.geteuid(), os.getegid()))


if __name__ == "__main__":
    unittest.main()
