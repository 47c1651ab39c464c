#!/usr/bin/env python3
"""Runs KIVtransfer and prints the road of each logger from the events the program writes.

    roads.py EVENTS-FILE ERRORS-FILE PROGRAM [ARGS...]

Starts PROGRAM (its output into ERRORS-FILE), made to end with this process however that ends,
and follows EVENTS-FILE (events.jsonl of the folder KIV_EMULATION_ROADS names, one JSON object
a line) as the program writes it: each road's pictures, the panels it passed by, the answer it
gave, the panel it ended on with the window's words, and a logger plugged in during a road that
the window kept waiting until it took it on a road of its own. Exit status 0 when the program
ended with 0, every road it followed came to ProcessCompletePanel with each of its pictures and
every logger kept waiting was taken, else 1;
130 or 143 when stopped by SIGINT or SIGTERM, after the program has ended.
"""

import ctypes
import json
import os
import signal
import subprocess
import sys
import time

PR_SET_PDEATHSIG = 1
STOP_WAIT_SECONDS = 10


def end_with_parent(parent):
    def set_up():
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        # Gone before the signal was asked for: nobody would send it.
        if os.getppid() != parent:
            os._exit(1)
    return set_up


class Stopped(Exception):
    def __init__(self, signum):
        super().__init__(signum)
        self.status = 128 + signum


# The signal that stopped the run, once one has.
stopped_by = []


def stop(signum, _frame):
    # A Ctrl-C reaches every process of the terminal at once, and the command that started this
    # one sends TERM as it ends: a signal after the first is part of the same stop.
    if stopped_by:
        return
    stopped_by.append(signum)
    raise Stopped(signum)


class Roads:
    def __init__(self, folder):
        self.folder = folder
        self.roads = {}  # number: {"serials": [...], "end": None or the road_ended event}
        self.order = []
        self.families = {}  # serial: family
        self.waiting = []  # serials the window keeps waiting for a road to end
        self.not_taken = []
        self.pictures_failed = 0

    def road(self, number):
        if number not in self.roads:
            self.roads[number] = {"serials": [], "end": None}
            self.order.append(number)
        return self.roads[number]

    def named(self, serial):
        return "%s (%s)" % (serial, self.families.get(serial, "?"))

    def first_of(self, number):
        serials = self.roads.get(number, {}).get("serials", [])
        return serials[0] if serials else "?"

    def tell(self, event):
        kind = event.get("event")
        number = event.get("road", 0)
        serial = event.get("serial")
        if "family" in event:
            self.families[serial] = event["family"]
        if kind == "plugged":
            new = number not in self.roads
            road = self.road(number)
            road["serials"].append(serial)
            if new:
                print("run: logger %s plugged in; its road:" % self.named(serial))
            else:
                print("run: logger %s plugged in during the road of %s" % (self.named(serial), self.first_of(number)))
        elif kind == "waits":
            serials = self.road(number)["serials"]
            if serial in serials:
                serials.remove(serial)
            self.waiting.append(serial)
            print("run: logger %s waits for the road of %s to end and its logger to be pulled out" %
                  (serial, self.first_of(number)))
        elif kind in ("taken", "joined"):
            if serial in self.waiting:
                self.waiting.remove(serial)
            new = number not in self.roads
            road = self.road(number)
            road["serials"].append(serial)
            if new:
                print("run: the window takes logger %s, which waited; its road:" % self.named(serial))
            elif kind == "taken":
                print("run: the window takes logger %s, which waited, on the same road" % self.named(serial))
            else:
                print("run: logger %s, which waited, is on the road of %s: its connection lists it" %
                      (self.named(serial), self.first_of(number)))
        elif kind == "not_taken":
            if serial in self.waiting:
                self.waiting.remove(serial)
            self.not_taken.append(serial)
            print("run: logger %s, which waited, was not taken: it has no road" % self.named(serial))
        elif kind == "picture":
            name = os.path.splitext(os.path.basename(event["file"]))[0]
            print("  %s (%s)" % (name, os.path.join(self.folder, event["file"])))
        elif kind == "picture_failed":
            self.pictures_failed += 1
            name = os.path.splitext(os.path.basename(event["file"]))[0]
            print("  %s: no picture, %s" % (name, event.get("reason", "")))
        elif kind == "passed_by":
            print("  %s: passed by after %.2f s on screen, before it was fully in view" %
                  (event["panel"], event["seconds"]))
        elif kind == "answered":
            print("  answered \"%s\" with %s" % (event["question"], event["answer"]))
        elif kind == "road_ended":
            road = self.road(number)
            road["end"] = event
            serials = ", ".join(self.named(s) for s in event.get("serials", road["serials"]))
            words = event.get("words", "")
            print("run: the road of %s ended on %s%s%s" % (
                serials or "no logger", event["last_panel"], ", saying \"%s\"" % words if words else "",
                " (its logger was pulled out)" if event.get("pulled_out") else ""))
        elif kind == "unplugged" and number == 0:
            if serial in self.waiting:
                self.waiting.remove(serial)
                print("run: logger %s pulled out while it waited: it has no road" % serial)
            else:
                print("run: logger %s pulled out" % serial)
        sys.stdout.flush()

    def verdict(self):
        """None when every road came to ProcessCompletePanel with each of its pictures, else why not."""
        if not self.order:
            return "it followed no road"
        open_roads = [n for n in self.order if self.roads[n]["end"] is None]
        if open_roads:
            return "%d road(s) had not ended when the program did" % len(open_roads)
        if self.waiting:
            return "logger(s) %s still waited for a road when the program ended" % ", ".join(map(str, self.waiting))
        failed = [n for n in self.order if self.roads[n]["end"]["last_panel"] != "ProcessCompletePanel"]
        if failed:
            return "%d of %d road(s) did not come to ProcessCompletePanel" % (len(failed), len(self.order))
        if self.not_taken:
            return "logger(s) %s waited and were never taken" % ", ".join(map(str, self.not_taken))
        if self.pictures_failed:
            return "%d picture(s) could not be taken" % self.pictures_failed
        return None


class EventReader:
    def __init__(self, path):
        self.path = path
        self.file = None
        self.partial = b""

    def read(self):
        """The whole lines written since the last call."""
        if self.file is None:
            try:
                self.file = open(self.path, "rb")
            except FileNotFoundError:
                return []
        data = self.partial + self.file.read()
        lines = data.split(b"\n")
        self.partial = lines.pop()
        events = []
        for line in lines:
            if line.strip():
                try:
                    events.append(json.loads(line))
                except ValueError:
                    print("run: an event line that is no JSON: %r" % line[:200], file=sys.stderr)
        return events


def follow(events_path, errors_path, command):
    """Runs the program and follows its events; its exit status as a shell tells it, and the verdict."""
    roads = Roads(os.path.dirname(os.path.abspath(events_path)))
    reader = EventReader(events_path)
    with open(errors_path, "wb") as errors:
        program = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=errors, stderr=errors,
                                   preexec_fn=end_with_parent(os.getpid()))
    try:
        # The file and the program are looked at every tenth of a second.
        while program.poll() is None:
            for event in reader.read():
                roads.tell(event)
            time.sleep(0.1)
        status = program.wait()
        for event in reader.read():
            roads.tell(event)
    except Stopped:
        if program.poll() is None:
            program.terminate()
            try:
                program.wait(STOP_WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        raise
    # A process ended by a signal is told as a shell tells it.
    return 128 - status if status < 0 else status, roads.verdict()


def main():
    if len(sys.argv) < 4:
        print("usage: roads.py EVENTS-FILE ERRORS-FILE PROGRAM [ARGS...]", file=sys.stderr)
        return 2
    events_path, errors_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    try:
        signal.signal(signal.SIGINT, stop)
        signal.signal(signal.SIGTERM, stop)
        try:
            status, why = follow(events_path, errors_path, command)
        except OSError as error:
            print("run: cannot start %s: %s" % (command[0], error), file=sys.stderr)
            return 1
        if status != 0:
            print("run: KIVtransfer ended with exit status %d; what it said on standard error:" % status,
                  file=sys.stderr)
            with open(errors_path, "rb") as errors:
                tail = errors.read().decode("utf-8", "replace").splitlines()[-40:]
            for line in tail:
                print(line, file=sys.stderr)
            return 1
        if why:
            print("run: %s" % why, file=sys.stderr)
            return 1
        return 0
    except Stopped as stopped:
        return stopped.status


if __name__ == "__main__":
    sys.exit(main())
