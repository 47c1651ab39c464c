#!/usr/bin/env python3
"""Stand-in for the cloud service: every endpoint the client calls, on 127.0.0.1 only.

    python3 standin_cloud.py [--port N] [--upload-folder DIR] [--state-folder DIR]
                             [--idle-timeout SECONDS] [--token-lifetime SECONDS] [--stop-on-stdin-close]

The first line written to standard output is the base address, "http://127.0.0.1:PORT"; with
port 0 (the default) the system picks the port. The server stops by itself after
--idle-timeout seconds without a request (default 3600), on POST /_control/stop, and, with
--stop-on-stdin-close, when its standard input closes (the process that started it has gone).

With --state-folder the service keeps between runs what a real one keeps: the clients it
registered (clients.json, so that a client program signs in again with the credentials it
stored), the files uploaded to it (uploads/, unless --upload-folder names another folder) and
the log rows it took (log-rows.json, per path). Without it every run starts knowing nothing.
Any number of stand-ins may share one state folder: each kept file is written whole or not at
all, and a stand-in reads it again, under a lock on the folder, before it adds to it. A
stand-in stopped in the middle of a write leaves its temporary file (.NAME.XXXXXXXX.part)
behind, which the next one to start on the folder removes; an upload named so is refused. A
kept file that cannot be read, or a folder that is a file, stops the stand-in at start, naming
it and what to do.

Control interface (JSON bodies and replies), used by the tests:
  POST /_control/script  {"path": "/api/user", "status": 401, "body": "...", "headers": {...},
                          "delay": 0.5, "never_answer": false, "times": 1}
      Replaces the next answers (all of them when "times" is absent) of that path; with
      "remove": true the path answers as the service again. "body" is
      sent as it stands: "" for an empty body, any text for one that is not JSON.
      "body_base64" sends bytes instead. With "held": true each answer waits until the path
      is released (or as long as one never answered). The installer is named for the version
      the version path offered last, its own or a script's.
  POST /_control/release {"path": "/api/..."}  lets the held answers of that path go, and those
                          that come later.
  POST /_control/reset   forgets scripts and recorded requests.
  GET  /_control/requests  every request so far: method, path, query (key to list of values),
                          headers (lower-case names), body (text; base64 in "body_base64" when
                          not UTF-8), and for multipart bodies "parts" (headers, name,
                          filename, size).
  GET  /_control/log_rows  the log rows the service itself took, per path: {"/api/...": [rows]}
                          (rows answered by a script were never stored).
  POST /_control/expire_tokens   makes every access token issued so far refused with 401.
  POST /_control/stop
"""

import argparse
import base64
import contextlib
import fcntl
import hashlib
import json
import os
import re
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# What the client presents in the Basic scheme to register an installation.
REGISTRATION_CREDENTIAL = "a2l2dHJhbnNmZXItc3RhbmRpbi1yZWdpc3RyYXRpb24="
LATEST_VERSION = "1.0.7.0"
VERSION_PATH = "/api/platform_software_version"
# Named for the version offered last, the stand-in's own or a script's: it serves the version it offers.
INSTALLER_NAME = "KIVtransfer_setup_%s.exe"
# A version that can stand in a file name.
VERSION_FORM = re.compile(r"[0-9A-Za-z._-]{1,64}")
INSTALLER_BYTES = b"MZ stand-in installer\n" * 64
# What --state-folder keeps.
CLIENTS_FILE = "clients.json"
LOG_ROWS_FILE = "log-rows.json"
# Never-answered requests give up after this, so a forgotten client cannot keep a thread for ever.
NEVER_ANSWER_LIMIT_SECONDS = 120
# What taking away a kept file loses, for the words of a stand-in that cannot read it.
REMOVING_LOSES = {
    CLIENTS_FILE: "every client registered before must then register again, so remove the client's "
                  "stored credentials too",
    LOG_ROWS_FILE: "the log rows it holds are lost",
}


# The temporary file each write goes through: "." + the name it becomes + "." + eight of these
# characters + ".part". A stand-in stopped half-way through a write leaves one behind.
TEMPORARY_CHARACTERS = "abcdefghijklmnopqrstuvwxyz0123456789_"
TEMPORARY_FORM = re.compile(r"\..+\.[a-z0-9_]{8}\.part", re.DOTALL)


class BrokenKeptFile(Exception):
    def __init__(self, path, reason):
        super().__init__("cannot read %s: %s" % (path, reason))
        self.path = path


class UnusableFolder(Exception):
    pass


def make_folder(path, what, remedy):
    """Makes the folder `path` (with those above it) where the stand-in keeps files, or says in
    one line why it cannot and what to do (`what` names the folder, `remedy` is what to do)."""
    try:
        os.makedirs(path, exist_ok=True)
    except (FileExistsError, NotADirectoryError):
        blocking = path
        while os.path.dirname(blocking) != blocking and not os.path.lexists(blocking):
            blocking = os.path.dirname(blocking)
        if blocking == path:
            raise UnusableFolder("%s is a file, not a folder: %s" % (what, remedy)) from None
        raise UnusableFolder("%s cannot be made: %s is a file, not a folder: %s" % (what, blocking, remedy)) from None
    except OSError as error:
        raise UnusableFolder("%s cannot be made (%s): name another folder." % (what, error.strerror)) from None


@contextlib.contextmanager
def locked_folder(folder):
    """Holds `folder` against the other stand-ins on it."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield
    finally:
        os.close(fd)


def new_temporary(folder, name):
    """Creates the temporary file that becomes `name`, open for writing and locked for as long
    as it is open: one that nobody holds was left by a writer that has gone."""
    while True:
        temporary = os.path.join(folder, ".%s.%s.part" % (
            name, "".join(secrets.choice(TEMPORARY_CHARACTERS) for _ in range(8))))
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
        except FileExistsError:
            continue
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd, temporary


def clear_leftovers(folder):
    """Removes the temporary files that writers which have gone (a stand-in killed in the middle
    of a write) left in `folder`; the one a live stand-in is writing is left to it."""
    with locked_folder(folder):
        for entry in os.scandir(folder):
            if not TEMPORARY_FORM.fullmatch(entry.name) or not entry.is_file(follow_symlinks=False):
                continue
            fd = -1
            try:
                fd = os.open(entry.path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                # Its writer may have finished and given it its name since the folder was read.
                if os.path.samestat(os.fstat(fd), os.lstat(entry.path)):
                    os.unlink(entry.path)
            except (BlockingIOError, FileNotFoundError):
                pass
            except OSError as error:
                print("standin_cloud: cannot remove %s, left by a stand-in stopped while it wrote: %s"
                      % (entry.path, error.strerror), file=sys.stderr, flush=True)
            finally:
                if fd >= 0:
                    os.close(fd)


def write_whole(path, data, folder_held=False):
    """Writes `data` (bytes) to `path` whole or not at all: a writer stopped half-way, or two
    writers at once, never leave a part of a file under the name. `folder_held`: the caller
    holds the folder's lock."""
    folder, name = os.path.split(path)
    folder = folder or "."
    # Made and locked under the folder's lock, which clear_leftovers() holds too: it never finds
    # this one before its writer holds it.
    with contextlib.nullcontext() if folder_held else locked_folder(folder):
        fd, temporary = new_temporary(folder, name)
    try:
        with os.fdopen(fd, "wb") as out:
            os.fchmod(out.fileno(), 0o644)
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
            # Still held while it takes the name.
            os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    # The new name itself must reach the disk too.
    folder_fd = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(folder_fd)
    finally:
        os.close(folder_fd)


def checked_clients(kept):
    if not isinstance(kept, dict):
        raise ValueError("a JSON object is expected")
    clients = kept.get("clients", {})
    if not isinstance(clients, dict) or not all(isinstance(k, str) and isinstance(v, str) for k, v in clients.items()):
        raise ValueError('"clients" must map each client id to its secret')
    next_client = kept.get("next_client", 1)
    if not isinstance(next_client, int) or isinstance(next_client, bool) or next_client < 1:
        raise ValueError('"next_client" must be a whole number from 1')
    return clients, next_client


def checked_log_rows(kept):
    if not isinstance(kept, dict) or not all(isinstance(rows, list) for rows in kept.values()):
        raise ValueError("a JSON object of a list of rows per path is expected")
    return kept


class CloudState:
    def __init__(self, upload_folder, token_lifetime, state_folder=""):
        self.lock = threading.Lock()
        self.state_folder = state_folder
        if state_folder:
            make_folder(state_folder, "--state-folder " + state_folder, "name a folder, or move the file away.")
        if state_folder and not upload_folder:
            upload_folder = os.path.join(state_folder, "uploads")
            make_folder(upload_folder, "%s, where --state-folder keeps the uploads," % upload_folder,
                        "move the file away, or name another folder with --upload-folder.")
        elif upload_folder:
            make_folder(upload_folder, "--upload-folder " + upload_folder, "name a folder, or move the file away.")
        self.upload_folder = upload_folder
        self.token_lifetime = token_lifetime
        self.requests = []
        self.log_rows = {}         # path -> every log row the service took there
        self.scripts = {}
        self.holds = {}            # path -> set once its held answers may go
        self.clients = {}          # client id -> secret
        self.codes = {}            # authorisation code -> (client id, challenge, redirect uri)
        self.access_tokens = {}    # access token -> client id
        self.refresh_tokens = {}   # refresh token -> client id
        self.next_client = 1
        self.offered_version = LATEST_VERSION
        self.last_activity = time.monotonic()
        self.stopping = threading.Event()
        for folder in {state_folder, upload_folder} - {""}:
            clear_leftovers(folder)
        if state_folder:
            self.reload_clients()
            self.reload_log_rows()

    def read_kept(self, name, empty, check):
        path = os.path.join(self.state_folder, name)
        try:
            with open(path, encoding="utf-8") as kept:
                return check(json.load(kept))
        except FileNotFoundError:
            return check(empty)
        except (OSError, UnicodeDecodeError, ValueError) as error:
            raise BrokenKeptFile(path, error) from None

    # The reloads and what follows them up to keep() run under self.lock and folder_lock(): another
    # stand-in on the folder may have added to the file since it was read.
    def reload_clients(self):
        clients, self.next_client = self.read_kept(CLIENTS_FILE, {}, checked_clients)
        self.clients = dict(clients)

    def reload_log_rows(self):
        self.log_rows = self.read_kept(LOG_ROWS_FILE, {}, checked_log_rows)

    def folder_lock(self):
        """Holds the state folder against the other stand-ins on it."""
        return locked_folder(self.state_folder) if self.state_folder else contextlib.nullcontext()

    def keep(self, name, value):
        """The caller holds folder_lock()."""
        if self.state_folder:
            write_whole(os.path.join(self.state_folder, name), json.dumps(value, indent=1).encode("utf-8"),
                        folder_held=True)

    def secret_of(self, client_id):
        """The secret of a registered client, or None; one that another stand-in on the folder
        registered since this one read it counts too."""
        with self.lock:
            if client_id not in self.clients and self.state_folder:
                try:
                    self.reload_clients()
                except BrokenKeptFile as broken:
                    print("standin_cloud: %s" % broken, file=sys.stderr, flush=True)
            return self.clients.get(client_id)

    def register_client(self):
        with self.lock, self.folder_lock():
            if self.state_folder:
                self.reload_clients()
            number = self.next_client
            while "kivclient_%d" % (4000 + number) in self.clients:
                number += 1
            self.next_client = number + 1
            client_id = "kivclient_%d" % (4000 + number)
            # id, ":" and secret make 39 bytes: the length the client's store takes.
            secret = secrets.token_hex(12)
            self.clients[client_id] = secret
            self.keep(CLIENTS_FILE, {"clients": self.clients, "next_client": self.next_client})
        return client_id, secret

    def add_log_rows(self, path, rows):
        with self.lock, self.folder_lock():
            if self.state_folder:
                self.reload_log_rows()
            self.log_rows.setdefault(path, []).extend(rows)
            self.keep(LOG_ROWS_FILE, self.log_rows)

    def offered(self, answer):
        """Notes the version an answer of the version path offers, when it names one."""
        try:
            version = json.loads(answer.decode("utf-8")).get("version")
        except (UnicodeDecodeError, ValueError, AttributeError):
            return
        if isinstance(version, str) and VERSION_FORM.fullmatch(version):
            with self.lock:
                self.offered_version = version

    def take_script(self, path):
        with self.lock:
            script = self.scripts.get(path)
            if script is None:
                return None
            times = script.get("times")
            if times is not None:
                if times <= 1:
                    del self.scripts[path]
                else:
                    script["times"] = times - 1
            return dict(script)

    def issue_tokens(self, client_id):
        access = secrets.token_urlsafe(24)
        refresh = secrets.token_urlsafe(24)
        with self.lock:
            self.access_tokens[access] = client_id
            self.refresh_tokens[refresh] = client_id
        return {"access_token": access, "refresh_token": refresh, "expires_in": self.token_lifetime,
                "token_type": "Bearer"}


def challenge_of(verifier):
    return base64.b64encode(hashlib.sha256(verifier.encode("ascii")).digest()).decode("ascii")


def parse_multipart(body, content_type):
    """Parts of a form-data body. Kept by hand: the client writes `filename = "..."` with blanks.
    A part is whole only once the next boundary follows it: one cut short is left out."""
    boundary = None
    for item in content_type.split(";"):
        key, _, value = item.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip('"')
    if not boundary:
        return []
    parts = []
    for chunk in body.split(b"--" + boundary.encode("latin-1"))[1:-1]:
        if chunk.startswith(b"--"):
            break
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, _, data = chunk.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("latin-1").split("\r\n"):
            name, _, value = line.partition(":")
            if name:
                headers[name.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        fields = {}
        for item in disposition.split(";")[1:]:
            key, _, value = item.partition("=")
            fields[key.strip().lower()] = value.strip().strip('"')
        parts.append({"headers": headers, "name": fields.get("name", ""),
                      "filename": fields.get("filename"), "data": data})
    return parts


def safe_name(name):
    base = name.replace("\\", "/").rsplit("/", 1)[-1]
    return base if base not in ("", ".", "..") else "upload.bin"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandinCloud/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    # --- plumbing -------------------------------------------------------------------------

    @property
    def state(self):
        return self.server.state

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def dispatch(self, method):
        self.state.last_activity = time.monotonic()
        url = urllib.parse.urlsplit(self.path)
        self.url_path = url.path
        self.query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        length = int(self.headers.get("Content-Length") or 0)
        self.body = self.rfile.read(length) if length > 0 else b""
        if len(self.body) < length:
            # The client went before its request was whole: nothing of it is taken.
            self.close_connection = True
            return
        self.parts = []
        if self.headers.get("Content-Type", "").startswith("multipart/"):
            self.parts = parse_multipart(self.body, self.headers["Content-Type"])
        if self.url_path.startswith("/_control/"):
            self.control(method)
            return
        self.record(method)
        script = self.state.take_script(self.url_path)
        if script is not None:
            self.play(script)
            return
        route = ROUTES.get((method, self.url_path))
        if route is None:
            self.reply_json(404, {"error": "not found"})
            return
        route(self)

    def record(self, method):
        entry = {"method": method, "path": self.url_path, "query": self.query,
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        try:
            entry["body"] = self.body.decode("utf-8")
        except UnicodeDecodeError:
            entry["body"] = ""
            entry["body_base64"] = base64.b64encode(self.body).decode("ascii")
        entry["parts"] = [{"headers": p["headers"], "name": p["name"], "filename": p["filename"],
                           "size": len(p["data"])} for p in self.parts]
        with self.state.lock:
            self.state.requests.append(entry)

    def play(self, script):
        if script.get("held"):
            with self.state.lock:
                released = self.state.holds.setdefault(self.url_path, threading.Event())
            deadline = time.monotonic() + NEVER_ANSWER_LIMIT_SECONDS
            while not released.wait(0.05):
                if self.state.stopping.is_set() or time.monotonic() >= deadline:
                    self.close_connection = True
                    return
        if script.get("never_answer"):
            deadline = time.monotonic() + NEVER_ANSWER_LIMIT_SECONDS
            while not self.state.stopping.is_set() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.close_connection = True
            return
        time.sleep(float(script.get("delay", 0)))
        if "body_base64" in script:
            body = base64.b64decode(script["body_base64"])
        else:
            body = script.get("body", "").encode("utf-8")
        if self.url_path == VERSION_PATH:
            self.state.offered(body)
        headers = {"Content-Type": "application/json"}
        headers.update(script.get("headers", {}))
        self.reply(int(script.get("status", 200)), body, headers)

    def reply(self, status, body, headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def reply_json(self, status, value):
        self.reply(status, json.dumps(value, indent=4).encode("utf-8"),
                   {"Content-Type": "application/json; charset=utf-8"})

    def reply_broken(self, broken):
        """A kept file that cannot be read: said on standard error and to the client, and nothing
        is added to it."""
        print("standin_cloud: %s" % broken, file=sys.stderr, flush=True)
        self.reply_json(500, {"error": str(broken)})

    def json_body(self):
        try:
            return json.loads(self.body.decode("utf-8") or "null")
        except (UnicodeDecodeError, json.JSONDecodeError):
            return None

    def arg(self, key):
        values = self.query.get(key)
        return values[0] if values else None

    def bearer_client(self):
        """The client of a valid access token, or None after a 401 has been sent."""
        value = self.headers.get("Authorization", "")
        token = value[len("Bearer "):] if value.startswith("Bearer ") else None
        with self.state.lock:
            client = self.state.access_tokens.get(token) if token else None
        if client is None:
            self.reply_json(401, {"error": "invalid_token"})
        return client

    # --- control --------------------------------------------------------------------------

    def control(self, method):
        name = self.url_path[len("/_control/"):]
        state = self.state
        if method == "GET" and name == "requests":
            with state.lock:
                self.reply_json(200, state.requests)
            return
        if method == "GET" and name == "log_rows":
            with state.lock:
                self.reply_json(200, state.log_rows)
            return
        if method != "POST":
            self.reply_json(404, {"error": "not found"})
            return
        if name == "script":
            script = self.json_body()
            if not isinstance(script, dict) or "path" not in script:
                self.reply_json(400, {"error": "a script needs a path"})
                return
            with state.lock:
                path = script.pop("path")
                if script.get("remove"):
                    state.scripts.pop(path, None)
                else:
                    state.scripts[path] = script
                if script.get("held"):
                    state.holds[path] = threading.Event()
        elif name == "release":
            body = self.json_body()
            if not isinstance(body, dict) or "path" not in body:
                self.reply_json(400, {"error": "a release needs a path"})
                return
            with state.lock:
                state.holds.setdefault(body["path"], threading.Event()).set()
        elif name == "reset":
            with state.lock, state.folder_lock():
                state.scripts.clear()
                for released in state.holds.values():
                    released.set()
                state.holds.clear()
                state.requests.clear()
                state.log_rows.clear()
                state.keep(LOG_ROWS_FILE, state.log_rows)
        elif name == "expire_tokens":
            with state.lock:
                state.access_tokens.clear()
        elif name == "stop":
            state.stopping.set()
        elif name == "issue_token":
            # A test's own access token, as if a client had signed in.
            self.reply_json(200, state.issue_tokens(0))
            return
        else:
            self.reply_json(404, {"error": "not found"})
            return
        self.reply_json(200, {"ok": 1})

    # --- the service ----------------------------------------------------------------------

    def registration(self):
        if self.headers.get("Authorization") != "Basic " + REGISTRATION_CREDENTIAL:
            self.reply_json(401, {"error": "unknown client program"})
            return
        if self.arg("clientType") is None:
            self.reply_json(400, {"error": "clientType missing"})
            return
        try:
            client_id, secret = self.state.register_client()
        except BrokenKeptFile as broken:
            self.reply_broken(broken)
            return
        self.reply_json(200, {"client_id": client_id, "client_secret": secret})

    def authorise(self):
        client_id = self.arg("client_id")
        redirect = self.arg("redirect_uri") or ""
        challenge = self.arg("code_challenge") or ""
        known = client_id is not None and self.state.secret_of(client_id) is not None
        if (not known or self.arg("response_type") != "code" or self.arg("code_challenge_method") != "S256"
                or not redirect.startswith("http://localhost:") or not challenge):
            self.reply(400, b"<html><body>Bad sign-in request</body></html>",
                       {"Content-Type": "text/html"})
            return
        code = secrets.token_hex(8)  # 16 characters
        with self.state.lock:
            self.state.codes[code] = (client_id, challenge, redirect)
        target = redirect + "/?code=" + code
        state = self.arg("state")
        if state is not None:
            target += "&state=" + urllib.parse.quote(state, safe="")
        self.reply(302, b"", {"Location": target})

    def token(self):
        form = urllib.parse.parse_qs(self.body.decode("utf-8", "replace"), keep_blank_values=True)
        field = lambda key: (form.get(key) or [""])[0]  # noqa: E731
        client_id = field("client_id")
        secret = self.state.secret_of(client_id)
        secret_ok = secret is not None and secret == field("client_secret")
        if not secret_ok:
            self.reply_json(401, {"error": "invalid_client"})
            return
        grant = field("grant_type")
        if grant == "authorization_code":
            with self.state.lock:
                issued = self.state.codes.pop(field("code"), None)
            if issued is None or issued[0] != client_id or issued[2] != field("redirect_uri"):
                self.reply_json(400, {"error": "invalid_grant"})
                return
            verifier = field("code_verifier")
            if issued[1] != challenge_of(verifier):
                self.reply_json(400, {"error": "invalid_grant", "error_description": "PKCE verification failed"})
                return
        elif grant == "refresh_token":
            with self.state.lock:
                owner = self.state.refresh_tokens.pop(field("refresh_token"), None)
            if owner != client_id:
                self.reply_json(400, {"error": "invalid_grant"})
                return
        else:
            self.reply_json(400, {"error": "unsupported_grant_type"})
            return
        self.reply_json(200, self.state.issue_tokens(client_id))

    def user(self):
        if self.bearer_client() is not None:
            self.reply_json(200, {"firstname": "Ann", "lastname": "Lee", "userid": 12, "userlevel": 2})

    def signout(self):
        if self.bearer_client() is None:
            return
        token = self.headers["Authorization"][len("Bearer "):]
        with self.state.lock:
            self.state.access_tokens.pop(token, None)
        self.reply_json(200, {"ok": 1})

    def signout_page(self):
        self.reply(200, b"<html><body>Signed out</body></html>", {"Content-Type": "text/html"})

    def software_version(self):
        if self.bearer_client() is not None:
            with self.state.lock:
                self.state.offered_version = LATEST_VERSION
            self.reply_json(200, {"version": LATEST_VERSION, "updateLinkText": "KIVtransfer " + LATEST_VERSION,
                                  "updateLinkUrl": "http://127.0.0.1/kivtransfer"})

    def download_software(self):
        if self.bearer_client() is not None:
            with self.state.lock:
                name = INSTALLER_NAME % self.state.offered_version
            self.reply(200, INSTALLER_BYTES, {"Content-Type": "application/octet-stream",
                                              "Content-Disposition": 'attachment; filename="%s"' % name})

    def accepted(self):
        """Uploads whose answer the client does not read beyond its having bytes."""
        if self.bearer_client() is not None:
            self.reply_json(200, {"ok": 1})

    def log_rows(self):
        if self.bearer_client() is None:
            return
        body = self.json_body()
        if not isinstance(body, dict) or not isinstance(body.get("log"), list):
            self.reply_json(400, {"error": "a log array is expected"})
            return
        try:
            self.state.add_log_rows(self.url_path, body["log"])
        except BrokenKeptFile as broken:
            self.reply_broken(broken)
            return
        self.reply_json(200, {"ok": 1, "rows": len(body["log"])})

    def permission(self):
        if self.bearer_client() is not None:
            self.reply_json(200, {"allowed": 1 if self.arg("serial") else 0})

    def recording_params(self):
        if self.bearer_client() is not None:
            self.reply_json(200, {"continuous": 0, "recordingDurationSeconds": 604800})

    def datx_files(self):
        if self.bearer_client() is None:
            return
        folder = self.state.upload_folder
        files = [p for p in self.parts if p["name"] == "file" and p["filename"] is not None]
        for part in files:
            name = safe_name(part["filename"])
            if TEMPORARY_FORM.fullmatch(name):
                # The next stand-in to start would take it for one a stopped stand-in left.
                self.reply_json(400, {"error": "%s has the form of the stand-in's temporary files "
                                               "(.NAME.XXXXXXXX.part): name it otherwise" % name})
                return
        stored = []
        for part in files:
            name = safe_name(part["filename"])
            if folder:
                write_whole(os.path.join(folder, name), part["data"])
            stored.append(name)
        self.reply_json(200, {"ok": 1, "files": stored})


ROUTES = {
    ("GET", "/creg"): Handler.registration,
    ("GET", "/dialog/authorize"): Handler.authorise,
    ("POST", "/oauth/token"): Handler.token,
    ("GET", "/api/user"): Handler.user,
    ("POST", "/api/signout"): Handler.signout,
    ("GET", "/signout_app"): Handler.signout_page,
    ("GET", VERSION_PATH): Handler.software_version,
    ("POST", "/api/download_software"): Handler.download_software,
    ("POST", "/api/logs/software_error_entries"): Handler.log_rows,
    ("POST", "/api/logs/software_error_log_files"): Handler.accepted,
    ("POST", "/api/battery_log"): Handler.log_rows,
    ("POST", "/api/logs/battery_charge_log"): Handler.log_rows,
    ("POST", "/api/logs/bootload_log"): Handler.log_rows,
    ("POST", "/api/logs/connections_log"): Handler.log_rows,
    ("POST", "/api/logs/rec_setup_log"): Handler.log_rows,
    ("POST", "/api/logs/rec_download_log"): Handler.log_rows,
    ("POST", "/api/logs/rec_validation_log"): Handler.log_rows,
    ("GET", "/data/kivtransfer_device_permissions"): Handler.permission,
    ("GET", "/data/remote_recording_params"): Handler.recording_params,
    ("POST", "/data/datx_files"): Handler.datx_files,
}


def watch_stdin(state):
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except (OSError, ValueError):
        pass
    state.stopping.set()


def main():
    parser = argparse.ArgumentParser(description="Stand-in cloud service on 127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--upload-folder", default="")
    parser.add_argument("--state-folder", default="")
    parser.add_argument("--idle-timeout", type=float, default=3600.0)
    parser.add_argument("--token-lifetime", type=int, default=3600)
    parser.add_argument("--stop-on-stdin-close", action="store_true")
    args = parser.parse_args()

    try:
        state = CloudState(args.upload_folder, args.token_lifetime, args.state_folder)
    except BrokenKeptFile as broken:
        print("standin_cloud: %s.\nstandin_cloud: It is left as it is. Mend it, or remove it to start afresh (%s)."
              % (broken, REMOVING_LOSES[os.path.basename(broken.path)]), file=sys.stderr)
        sys.exit(2)
    except UnusableFolder as unusable:
        print("standin_cloud: %s" % unusable, file=sys.stderr)
        sys.exit(1)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.state = state
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
    if args.stop_on_stdin_close:
        threading.Thread(target=watch_stdin, args=(server.state,), daemon=True).start()

    while not state.stopping.wait(0.2):
        if time.monotonic() - state.last_activity > args.idle_timeout:
            break
    state.stopping.set()
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
