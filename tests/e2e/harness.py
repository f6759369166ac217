"""What every Python end-to-end script shares: one `check` and the failures it counts, scenarios
run side by side with a report each, the wait on a condition, and a private tmux server for the
sysop's terminals. The callers' terminals are in pyte_caller.py."""

import os
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

failures = []
_always_shown = []
_lock = threading.Lock()
# A scenario running in a thread of its own collects its lines here, printed when it ends, so the
# reports of scenarios side by side do not interleave.
_local = threading.local()


def say(text):
    """A line of the report: the running scenario's, or printed at once outside any."""
    report = getattr(_local, "report", None)
    if report is None:
        print(text, flush=True)
    else:
        report.append(text)


def check(ok, what, *shown):
    """Counts a failed check and reports it with what shows the fault: a caller's session (its
    screen and the door's standard error), a text, or a function giving a text, called only when
    the check fails. Returns ok, so that a caller can stop at the first failure."""
    if not ok:
        with _lock:
            failures.append(what)
        say("FAIL: " + what)
        for item in [*_always_shown, *shown]:
            if item is None:
                continue
            if hasattr(item, "screen") and hasattr(item, "stderr"):
                say(item.screen())
                say("door stderr: " + item.stderr())
            else:
                say(item() if callable(item) else str(item))
    return ok


def show_on_failure(text):
    """A function whose text every failed check of the script adds, such as the sysop's pane."""
    _always_shown.append(text)


def scenario(name, fn, *args):
    """Runs fn(*args) as one scenario; an exception is its failure, not the end of the run. The
    scenario's report, its time first."""
    _local.report = []
    start = time.monotonic()
    try:
        fn(*args)
    except Exception as e:
        check(False, f"{name}: {type(e).__name__}: {e}")
    report = _local.report
    _local.report = None
    report.insert(0, f"{name}: {time.monotonic() - start:.1f} s")
    return "\n".join(report)


def in_session(door, fn, args=(), kwargs=None):
    """fn on a new pyte caller's session of the door, Session(door, *args, **kwargs), closed after
    it; a failed step shows the caller's screen. A scenario's body: scenario(name, in_session,
    door, fn, args, kwargs)."""
    from pyte_caller import Session  # here, so that scripts without a caller need no pyte

    s = Session(door, *args, **(kwargs or {}))
    try:
        fn(s)
    except AssertionError as e:
        check(False, str(e), s)
    finally:
        s.close()


def run_side_by_side(scenarios):
    """Runs (name, fn, args...) scenarios each in a thread and prints their reports in order; the
    sessions are independent processes in their own folders."""
    with ThreadPoolExecutor(max_workers=len(scenarios)) as pool:
        futures = [pool.submit(scenario, *sc) for sc in scenarios]
        for future in futures:
            print(future.result(), flush=True)


def finish():
    """Ends the script: 1 with the count of failures, or 0."""
    if failures:
        print(f"{len(failures)} failure(s)")
        sys.exit(1)
    print("all passed")
    sys.exit(0)


def read_bytes(path):
    """A file's bytes, for comparing a file with what it held before."""
    with open(path, "rb") as f:
        return f.read()


def wait_until(predicate, seconds=10, interval=0.05):
    """The predicate's first true value within the time, or None. For what gives no event to
    wait on, such as a tmux pane's contents."""
    end = time.monotonic() + seconds
    while True:
        got = predicate()
        if got:
            return got
        if time.monotonic() >= end:
            return None
        time.sleep(interval)


class Tmux:
    """A private tmux server (its own socket, its own configuration, a UTF-8 locale) for the
    sysop's terminals; kill() ends it."""

    def __init__(self, label, remain_on_exit=False, folder=None):
        self.name = f"tanglemat-{label}-{os.getpid()}"
        self.conf = os.path.join(folder or tempfile.gettempdir(), f"{self.name}.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\n")
            if remain_on_exit:
                f.write("set -g remain-on-exit on\n")
            f.write("set -g default-terminal screen-256color\n")
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)

    def __call__(self, *args):
        """A tmux command on this server; its standard output."""
        return subprocess.run(["tmux", "-u", "-L", self.name, "-f", self.conf, *args],
                              env=self.env, capture_output=True, text=True).stdout

    def pane(self, target):
        return self("capture-pane", "-p", "-t", target)

    def wait_pane(self, target, text, seconds=10, settle=0):
        """Whether the pane shows text within the time; settle seconds more, once it does, for the
        rest of the screen after it."""
        if wait_until(lambda: text in self.pane(target), seconds) is None:
            return False
        time.sleep(settle)
        return True

    def keys(self, target, *keys):
        self("send-keys", "-t", target, *keys)

    def typed(self, target, text):
        """The text as the sysop's UTF-8 terminal sends it, then Enter."""
        self.keys(target, "-l", text)
        self.keys(target, "Enter")

    def kill(self):
        self("kill-server")
        if os.path.exists(self.conf):
            os.unlink(self.conf)
