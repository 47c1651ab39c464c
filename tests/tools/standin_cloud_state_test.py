"""The stand-in cloud's state folder (--state-folder): what it keeps between runs and between
stand-ins that share the folder; and that its sources in git hold no compiled form of it.

    python3 standin_cloud_state_test.py [STANDIN-CLOUD-SCRIPT]
"""

import importlib.util
import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "standin_cloud", "standin_cloud.py")
REGISTRATION = {"Authorization": "Basic a2l2dHJhbnNmZXItc3RhbmRpbi1yZWdpc3RyYXRpb24="}
# Generous: a busy machine may take long to bring an interpreter up.
START_LIMIT_SECONDS = 120


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


opener = urllib.request.build_opener(NoRedirect)


def status_of(url, headers=None):
    try:
        with opener.open(urllib.request.Request(url, headers=headers or {}), timeout=30) as reply:
            return reply.status
    except urllib.error.HTTPError as error:
        return error.code


class Standin:
    """One stand-in process on a state folder; stopped by closing its input."""

    def __init__(self, state_folder):
        self.process = subprocess.Popen(self.command(state_folder),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.base = self.process.stdout.readline().decode().strip()

    def command(self, state_folder):
        return [sys.executable, SCRIPT, "--state-folder", state_folder, "--stop-on-stdin-close", "--idle-timeout", "300"]

    def register(self):
        with urllib.request.urlopen(urllib.request.Request(self.base + "/creg?clientType=1", headers=REGISTRATION),
                                    timeout=30) as reply:
            return json.load(reply)

    def signs_in(self, client_id):
        """Whether the sign-in page takes this client (it redirects to the client's listener)."""
        query = urllib.parse.urlencode({"client_id": client_id, "response_type": "code",
                                        "code_challenge_method": "S256", "code_challenge": "x",
                                        "redirect_uri": "http://localhost:1/"})
        return status_of(self.base + "/dialog/authorize?" + query) == 302

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        if not self.process.stdin.closed:
            self.process.stdin.close()


# Runs the stand-in with its temporary files held up half-written, as if it were caught in the
# middle of a write: each such write says "stalled NAME" on standard error and waits until
# standard input closes.
STALLING = r"""
import os, runpy, sys
real_fsync = os.fsync
def fsync(fd):
    name = os.path.basename(os.readlink("/proc/self/fd/%d" % fd))
    if name.endswith(".part"):
        print("stalled " + name, file=sys.stderr, flush=True)
        sys.stdin.buffer.read()
    real_fsync(fd)
os.fsync = fsync
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


class StallingStandin(Standin):
    """A stand-in whose writes stall half-way until release(); stopped by killing it."""

    def __init__(self, state_folder):
        super().__init__(state_folder)
        self.said = queue.Queue()
        threading.Thread(target=self.listen, daemon=True).start()

    def command(self, state_folder):
        return [sys.executable, "-c", STALLING, SCRIPT, "--state-folder", state_folder, "--idle-timeout", "300"]

    def listen(self):
        try:
            for line in self.process.stderr:
                self.said.put(line.decode())
        except (OSError, ValueError):
            pass

    def stalled(self):
        """Waits for the next write to stall; answers the name of its temporary file."""
        try:
            line = self.said.get(timeout=START_LIMIT_SECONDS)
        except queue.Empty:
            line = "(nothing)"
        if not line.startswith("stalled "):
            raise AssertionError("no write stalled: " + line)
        return line.split()[1]

    def release(self):
        self.process.stdin.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        super().stop()


def in_background(call, *args):
    """Runs call(*args) in a thread; the thread's `result` is what it answered or raised."""
    def run():
        try:
            thread.result = call(*args)
        except Exception as error:  # noqa: BLE001 - a request cut off by a kill
            thread.result = error
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


class StateFolder(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.folder = self.temp.name
        self.standins = []

    def tearDown(self):
        for standin in self.standins:
            standin.stop()
        self.temp.cleanup()

    def start(self, kind=None):
        standin = (kind or Standin)(self.folder)
        self.standins.append(standin)
        if not standin.base.startswith("http://"):
            self.fail("the stand-in did not start: " + standin.process.stderr.read().decode())
        return standin

    def test_two_standins_on_one_folder_keep_every_client(self):
        first, second = self.start(), self.start()
        each = 6
        got, failed = [], []
        gate = threading.Barrier(2 * each)

        def register(standin):
            gate.wait()
            try:
                got.append(standin.register())
            except Exception as error:  # noqa: BLE001 - every failure is the finding
                failed.append(repr(error))

        threads = [threading.Thread(target=register, args=(s,)) for s in [first, second] * each]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failed, [])
        ids = [reply["client_id"] for reply in got]
        self.assertEqual(len(set(ids)), 2 * each, "one id given twice: %s" % sorted(ids))
        with open(os.path.join(self.folder, "clients.json"), encoding="utf-8") as kept:
            clients = json.load(kept)["clients"]
        for reply in got:
            self.assertEqual(clients.get(reply["client_id"]), reply["client_secret"], reply["client_id"])
        # Each stand-in takes the clients the other registered, and so does a later one.
        third = self.start()
        for client_id in ids:
            for standin in (first, second, third):
                self.assertTrue(standin.signs_in(client_id), client_id)
        self.assertEqual(sorted(os.listdir(self.folder)), ["clients.json", "uploads"])

    def test_a_broken_kept_file_is_named_with_what_to_do_and_kept(self):
        cases = [
            ("clients.json", b"{\"clients\": {\"kivclient_4001\": "),
            ("clients.json", b"[]"),
            ("clients.json", b"{\"clients\": [\"kivclient_4001\"], \"next_client\": 2}"),
            ("clients.json", b"{\"clients\": {}, \"next_client\": \"two\"}"),
            ("clients.json", b"\xff\xfe{}"),
            ("log-rows.json", b"{\"/api/battery_log\": 3}"),
        ]
        for name, content in cases:
            with self.subTest(name=name, content=content):
                path = os.path.join(self.folder, name)
                with open(path, "wb") as broken:
                    broken.write(content)
                standin = Standin(self.folder)
                try:
                    if standin.base:
                        self.fail("it started on a file it cannot read")
                    status = standin.process.wait(START_LIMIT_SECONDS)
                    said = standin.process.stderr.read().decode()
                    with open(path, "rb") as kept:
                        left = kept.read()
                finally:
                    standin.stop()
                    os.remove(path)
                self.assertNotEqual(status, 0)
                self.assertNotIn("Traceback", said)
                self.assertIn(path, said)
                self.assertIn("remove", said)
                self.assertEqual(left, content, "the file was changed")

    def upload(self, standin, name, data, send=None):
        """POSTs one file as the client does; with `send` only that many bytes of the request go
        out before the connection is closed. Answers the status, or None when there was none."""
        token = json.load(urllib.request.urlopen(urllib.request.Request(
            standin.base + "/_control/issue_token", b"{}", {"Content-Type": "application/json"}),
            timeout=30))["access_token"]
        boundary = "b0undary"
        body = (("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n" % (boundary, name)).encode()
                + data + ("\r\n--%s--\r\n" % boundary).encode())
        port = int(standin.base.rsplit(":", 1)[1])
        request = ("POST /data/datx_files HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\n"
                   "Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %d\r\n"
                   "Connection: close\r\n\r\n" % (token, boundary, len(body))).encode() + body
        with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
            connection.sendall(request if send is None else request[:send])
            connection.shutdown(socket.SHUT_WR)
            answer = b""
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                answer += chunk
        return int(answer.split()[1]) if answer.startswith(b"HTTP/") else None

    def test_an_upload_is_kept_whole_or_not_at_all(self):
        standin = self.start()
        uploads = os.path.join(self.folder, "uploads")
        data = bytes(range(256)) * 400
        self.assertNotEqual(self.upload(standin, "cut.datx", data, send=len(data) // 2), 200)
        self.assertEqual(self.upload(standin, "whole.datx", data), 200)
        self.assertEqual(sorted(os.listdir(uploads)), ["whole.datx"])
        with open(os.path.join(uploads, "whole.datx"), "rb") as kept:
            self.assertEqual(kept.read(), data)

    def test_what_a_killed_standin_was_writing_is_cleared_at_the_next_start(self):
        uploads = os.path.join(self.folder, "uploads")
        killed = self.start(StallingStandin)
        # The upload first: a client's registration holds the whole stand-in while it writes.
        in_background(self.upload, killed, "cut.datx", b"x" * 1000)
        left = [killed.stalled()]
        in_background(killed.register)
        left.insert(0, killed.stalled())
        os.kill(killed.process.pid, signal.SIGKILL)
        killed.process.wait()
        self.assertEqual([os.path.exists(os.path.join(self.folder, left[0])),
                          os.path.exists(os.path.join(uploads, left[1]))], [True, True], left)
        # What is not a temporary file of the stand-in's own making stays, though it looks like one.
        elsewhere = self.temp.name + ".mine"
        with open(elsewhere, "w", encoding="utf-8") as mine:
            mine.write("mine")
        self.addCleanup(os.remove, elsewhere)
        others = {
            self.folder: ["notes.part", ".clients.json.part", "clients.json.a1b2c3d4.part",
                          ".clients.json.a1b2c3d4.part.old"],
            uploads: ["a.datx.part", ".a.datx.A1B2C3D4.part", ".a.datx.a1b2c3d4.partial"],
        }
        for folder, names in others.items():
            for name in names:
                with open(os.path.join(folder, name), "w", encoding="utf-8") as other:
                    other.write(name)
        os.mkdir(os.path.join(uploads, ".folder.a1b2c3d4.part"))
        os.symlink(elsewhere, os.path.join(uploads, ".link.a1b2c3d4.part"))
        self.start()
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(others[self.folder] + ["uploads"]))
        self.assertEqual(sorted(os.listdir(uploads)),
                         sorted(others[uploads] + [".folder.a1b2c3d4.part", ".link.a1b2c3d4.part"]))
        for folder, names in others.items():
            for name in names:
                with open(os.path.join(folder, name), encoding="utf-8") as other:
                    self.assertEqual(other.read(), name)
        with open(elsewhere, encoding="utf-8") as mine:
            self.assertEqual(mine.read(), "mine")

    def test_a_live_standins_unfinished_upload_is_left_to_it(self):
        uploads = os.path.join(self.folder, "uploads")
        writing = self.start(StallingStandin)
        data = bytes(range(256)) * 40
        upload = in_background(self.upload, writing, "slow.datx", data)
        temporary = writing.stalled()
        # A second stand-in starts on the folder while the first is in the middle of the write.
        self.start()
        self.assertEqual(os.listdir(uploads), [temporary])
        writing.release()
        upload.join(START_LIMIT_SECONDS)
        self.assertEqual(upload.result, 200)
        self.assertEqual(os.listdir(uploads), ["slow.datx"])
        with open(os.path.join(uploads, "slow.datx"), "rb") as kept:
            self.assertEqual(kept.read(), data)

    def test_an_upload_named_like_a_temporary_file_is_refused(self):
        # It would be taken for one that a stopped stand-in left, and cleared at the next start.
        standin = self.start()
        self.assertEqual(self.upload(standin, ".a.datx.a1b2c3d4.part", b"data"), 400)
        self.assertEqual(os.listdir(os.path.join(self.folder, "uploads")), [])

    def test_a_folder_that_is_a_file_is_told_in_one_line(self):
        os.mkdir(os.path.join(self.folder, "state"))
        for name in ("file", "state/uploads"):
            with open(os.path.join(self.folder, name), "w", encoding="utf-8") as made:
                made.write(name)
        cases = [
            ("--state-folder", "file", "file"),
            ("--state-folder", "state", "state/uploads"),
            ("--upload-folder", "file", "file"),
            ("--state-folder", "file/sub", "file"),
            ("--upload-folder", "file/sub", "file"),
        ]
        for option, folder, culprit in cases:
            with self.subTest(option=option, folder=folder):
                folder = os.path.join(self.folder, folder)
                run = subprocess.run([sys.executable, SCRIPT, option, folder, "--idle-timeout", "1"],
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=START_LIMIT_SECONDS)
                said = run.stderr.decode()
                self.assertEqual((run.returncode, run.stdout), (1, b""), said)
                self.assertNotIn("Traceback", said)
                self.assertEqual(len(said.strip().splitlines()), 1, said)
                self.assertIn(option, said)
                self.assertIn(os.path.join(self.folder, culprit), said)
                self.assertIn("is a file", said)
        for name in ("file", "state/uploads"):
            with open(os.path.join(self.folder, name), encoding="utf-8") as made:
                self.assertEqual(made.read(), name)


class Sources(unittest.TestCase):
    def test_the_interpreters_cache_is_neither_kept_nor_shown_by_git(self):
        folder = os.path.dirname(os.path.abspath(SCRIPT))

        def git(*args):
            return subprocess.run(["git", "-C", folder, *args], capture_output=True, timeout=60)
        if shutil.which("git") is None or git("rev-parse", "--is-inside-work-tree").stdout.strip() != b"true":
            self.skipTest("the stand-in is not in a git work tree")
        self.assertEqual(git("ls-files", "--", ":(top,glob)**/__pycache__/**").stdout.decode(), "")
        # Where an import of the stand-in leaves its compiled form.
        cache = importlib.util.cache_from_source(os.path.abspath(SCRIPT))
        self.assertEqual(git("check-ignore", "--no-index", "-q", cache).returncode, 0, cache + " is not ignored")


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        SCRIPT = sys.argv.pop(1)
    unittest.main()
