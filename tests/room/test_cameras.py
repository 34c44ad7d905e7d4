"""camerafeed and cameras of the network: real servers on the loopback, killed and started again."""
import functools
import http.server
import pathlib
import signal
import socket
import ssl
import subprocess
import threading
import unittest

from room import BIN, HERE, Room, Segment, await_true, free_port

# PAL colours go through JPEG, so a channel may be off by some.
RED, GREEN = (255, 0, 0), (0, 255, 0)


def near(pixel, colour):
    return all(abs(a - b) < 60 for a, b in zip(pixel, colour))


class NetworkCamera(unittest.TestCase):
    def setUp(self):
        self.room = self.enterContext(Room())
        self.port = free_port()

    def http_server(self, colour):
        # ffmpeg serves one client and ends with it.
        return self.room.start("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                               f"color={colour}:size=640x480:rate=15", "-f", "mpjpeg", "-listen", "1",
                               f"http://127.0.0.1:{self.port}/camera")

    def rtsp_server(self, colour, *login):
        server = self.room.start("rtspserver", "/usr/bin/python3", HERE / "rtspserver.py", self.port, colour, *login)
        server.await_output("serving")
        return server

    def https_server(self, folder):
        """Serves files under a certificate that nobody else has signed; what it returns ends that."""
        class Files(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *_):
                pass

        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(self.room.folder / "certificate", self.room.folder / "key")
        server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), functools.partial(Files, directory=folder))
        server.socket = tls.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, args=(0.05,), daemon=True).start()

        def end():
            server.shutdown()
            server.server_close()
        return end

    def shows(self, feed, colour, x=960):
        """Waits until the newest frame has the colour there."""
        segment = Segment(self.room.folder)
        await_true(lambda: near(segment.newest(x, 540), colour), feed.must_live)
        return segment

    def test_http_server_that_comes_late_dies_and_comes_back(self):
        feed = self.room.camerafeed(f"http://127.0.0.1:{self.port}/camera")
        feed.await_output("cannot be opened; next try in 0.5 s")
        server = self.http_server("red")
        segment = self.shows(feed, RED)
        self.assertEqual(segment.newest(100, 540), (0, 0, 0), "four to three is padded")
        server.end(signal.SIGKILL)
        feed.await_output("gives no more pictures")
        await_true(lambda: not segment.moves(), feed.must_live)
        self.http_server("lime")
        self.shows(feed, GREEN)
        self.assertEqual(feed.end(), 0)
        self.assertRegex(feed.lines()[-1], r"^camerafeed: ended by a signal, after \d+ frames$")

    def test_rtsp_with_a_password_that_nobody_sees(self):
        address = self.room.folder / "address"
        address.write_text(f"rtsp://teacher:se%40cret@127.0.0.1:{self.port}/camera?token=t0ken\n")
        address.chmod(0o600)
        log = self.room.folder / "noise"
        log.write_bytes(b"x" * (10 << 20) + b"\n")  # so that the first line makes it too large
        server = self.rtsp_server("0xffff0000", "teacher", "se@cret")
        feed = self.room.camerafeed("--address-file", address, "--log", log, "--fit", "crop")
        segment = self.shows(feed, RED, x=5)
        server.end(signal.SIGKILL)
        feed.await_output("gives no more pictures")
        # The port answers, but not as a camera does: FFmpeg prints what it was asked to open.
        refusing = self.rtsp_server("0xff00ff00", "teacher", "another")
        older = log.with_suffix(".1")

        def noise():
            return "".join(file.read_text() for file in (older, log) if file.exists())

        await_true(lambda: "401" in noise(), feed.must_live)
        refusing.end(signal.SIGKILL)
        self.rtsp_server("0xff00ff00", "teacher", "se@cret")
        self.shows(feed, GREEN, x=5)
        self.assertTrue(segment.moves())
        title = pathlib.Path(f"/proc/{feed.pid}/cmdline").read_text()
        self.assertTrue(older.exists(), "the log has begun anew")
        for text in (feed.output(), noise(), title):
            for secret in ("se@cret", "se%40cret", "t0ken", "dGVhY2hlcjpzZUBjcmV0"):
                self.assertNotIn(secret, text)
        self.assertIn(f"rtsp://***@127.0.0.1:{self.port}/camera", feed.output())

    def test_hls_over_https_shows_every_picture_and_not_only_the_last_of_a_segment(self):
        folder = self.room.folder / "stream"
        folder.mkdir()
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key", "-out", "certificate",
                        "-days", "2", "-subj", "/CN=camera"], check=True, cwd=self.room.folder, capture_output=True)
        writer = self.room.start("writer", "ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                 "color=red:size=640x480:rate=15", "-c:v", "libx264", "-preset", "ultrafast", "-g", "15",
                                 "-f", "hls", "-hls_time", "1", "-hls_flags", "delete_segments", folder / "camera.m3u8")

        def segments():
            """How many the writer has begun, of 15 pictures each."""
            return max((int(file.stem[len("camera"):]) for file in folder.glob("camera*.ts")), default=-1)

        await_true(lambda: segments() >= 4, writer.must_live)
        end_server = self.https_server(folder)
        feed = self.room.camerafeed(f"https://127.0.0.1:{self.port}/camera.m3u8")
        segment = self.shows(feed, RED)
        begin, shown = segments(), set()

        def five_more():
            shown.add(segment.change())
            return segments() >= begin + 5

        await_true(five_more, feed.must_live)
        self.assertGreater(len(shown), 30, "each segment is shown at once")
        end_server()
        feed.await_output("gives no more pictures")
        self.addCleanup(self.https_server(folder))
        feed.await_output("receiving", 2)
        await_true(segment.moves, feed.must_live)

    def test_server_that_stalls_counts_as_gone(self):
        with socket.create_server(("127.0.0.1", self.port)) as silent:
            feed = self.room.camerafeed(f"http://127.0.0.1:{self.port}/camera")
            connection, _ = silent.accept()
            feed.await_output("cannot be opened")
            connection.close()
        self.http_server("red")
        self.shows(feed, RED)

    def test_file_at_its_own_rate_once_and_what_is_refused(self):
        video = self.room.folder / "five.mp4"
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "color=red:size=320x180:rate=10:duration=0.5", video], check=True)
        feed = self.room.start("once", BIN / "camerafeed", "--once", video)
        self.assertEqual(feed.process.wait(), 0)
        self.assertEqual(feed.lines()[-1], "camerafeed: the source was shown to its end, after 5 frames")

        exposed = self.room.folder / "exposed"
        exposed.write_text("rtsp://a:b@127.0.0.1/\n")
        exposed.chmod(0o644)
        for arguments, reason in ((["rtsp://a:b@127.0.0.1/"], "every user"), (["--address-file", exposed], "others"),
                                  (["--fit", "exact", video], "320 by 180"), (["--still", "http://127.0.0.1/"], "--still"),
                                  (["99"], "/dev/video99: it is not there"), (["/dev/null"], "it is no camera")):
            feed = self.room.start("refused", BIN / "camerafeed", *arguments)
            self.assertNotEqual(feed.process.wait(), 0)
            self.assertIn(reason, feed.lines()[-1])


if __name__ == "__main__":
    unittest.main()
