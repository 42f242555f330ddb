# SPDX-License-Identifier: MIT
"""What the Python module's tests share: the simulated adapter as a program on a
pseudo-terminal (skarvelo-adapter --trace), the frames it sends rendered apart from it,
and Python child processes with the module on their path.

ctest sets the paths: SKARVELO_ADAPTER, SKARVELO_RENDER_FRAME, SKARVELO_HOLD_PORT,
SKARVELO_CLI, SKARVELO_WITH_SYSFS, and PYTHONPATH to the build tree's python/ folder.
"""

import os
import re
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest

ADAPTER = os.environ.get("SKARVELO_ADAPTER", "skarvelo-adapter")
RENDER_FRAME = os.environ.get("SKARVELO_RENDER_FRAME", "render_frame")
HOLD_PORT = os.environ.get("SKARVELO_HOLD_PORT", "hold_port")
CLI = os.environ.get("SKARVELO_CLI", "skarvelo-cli")
# Runs a command on a known machine's serial ports (tests/support/with_sysfs.sh).
WITH_SYSFS = os.environ.get("SKARVELO_WITH_SYSFS", "with_sysfs.sh")

README = os.environ.get("SKARVELO_README", os.path.join(os.path.dirname(__file__), "..", "..", "README.md"))

# Generous: several builds may load the machine.
WAIT = 30.0
FRAME_BYTES = 128 * 120
DEFAULT_REGISTERS = (128, 14, 6, 0, 1, 0, 1, 7)


class Adapter:
    """The simulated adapter; every byte it receives and every reply it finishes is kept,
    in order, as it happens."""

    def __init__(self, *options):
        self.process = subprocess.Popen([ADAPTER, "--trace", *options], stdout=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            self.process.wait()
            raise RuntimeError(f"the simulated adapter did not start (exit {self.process.returncode})")
        self._received = bytearray()
        self._replies = []
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            with self._changed:
                if words[0] == "recv":
                    self._received.append(int(words[1], 16))
                elif words[0] == "sent":
                    self._replies.append((int(words[1], 16), int(words[2])))
                self._changed.notify_all()

    def received(self):
        with self._changed:
            return bytes(self._received)

    def replies(self):
        """(command, bytes sent) for every reply that has gone out."""
        with self._changed:
            return list(self._replies)

    def wait_for(self, condition, what, timeout=WAIT):
        with self._changed:
            if not self._changed.wait_for(condition, timeout):
                raise AssertionError(f"timed out waiting for the adapter: {what}; received {bytes(self._received)!r}")

    def wait_received(self, count, timeout=WAIT):
        self.wait_for(lambda: len(self._received) >= count, f"{count} bytes", timeout)
        return self.received()

    def received_in_all(self, count, quiet=0.2):
        """Everything received once `count` bytes have come and nothing more came for a
        moment after: the trace reaches us a little after the adapter has the bytes."""
        self.wait_received(count)
        time.sleep(quiet)
        return self.received()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(timeout=WAIT)
        self.process.stdout.close()


@pytest.fixture
def start_adapter():
    """Starts adapters with the given options (unpaced unless asked); stops them after
    the test."""
    adapters = []

    def start(*options):
        adapter = Adapter(*options)
        adapters.append(adapter)
        return adapter

    yield start
    for adapter in adapters:
        adapter.stop()
        remove_stale_lock(adapter.device)


def remove_stale_lock(device):
    """The lock file of a test's own device, once its holder has ended (a child the test
    killed), is removed and named on stderr: no test may leave one behind."""
    path = "/var/lock/LCK.." + os.path.relpath(device, "/dev").replace("/", "_")
    try:
        with open(path) as lock:
            holder = lock.readline().strip()
    except OSError:
        return
    if holder.isdigit() and not os.path.exists("/proc/" + holder):
        print(f"removed {path}, left by process {holder} that ended without giving it back", file=sys.stderr)
        try:
            os.remove(path)
        except OSError:
            pass


@pytest.fixture
def adapter(start_adapter):
    return start_adapter("--unpaced")


def rendered(first, count=1, registers=DEFAULT_REGISTERS, seed=1):
    """Frames first .. first + count - 1 of the scene as the adapter sends them, each with
    its spot reply as it comes (brightness, Y, X, threshold)."""
    output = subprocess.run([RENDER_FRAME, str(seed), str(first), str(count), ",".join(map(str, registers))],
                            check=True, stdout=subprocess.PIPE).stdout
    step = FRAME_BYTES + 4
    assert len(output) == count * step
    return [(numpy.frombuffer(output[i:i + FRAME_BYTES], numpy.uint8).reshape(120, 128),
             tuple(output[i + FRAME_BYTES:i + step])) for i in range(0, len(output), step)]


def frame(index, registers=DEFAULT_REGISTERS, seed=1):
    return rendered(index, 1, registers, seed)[0][0]


def python_child(code, *args, user=None, env=None, **popen):
    """Starts a Python child process running `code` with the module on its path (as
    another user: a setpriv prefix)."""
    command = [sys.executable, "-c", code, *args]
    if user:
        command = user + command
    return subprocess.Popen(command, env=dict(env or os.environ, PYTHONUNBUFFERED="1"), **popen)


def run_python(code, *args, timeout=WAIT, user=None):
    child = python_child(code, *args, user=user, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        out, err = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        out, err = child.communicate()
        raise AssertionError(f"the child did not end: {out} {err}")
    return child.returncode, out, err


class Holder:
    """Another program that holds a port, as tests/support/hold_port does."""

    def __init__(self, device, *mode):
        self.process = subprocess.Popen([HOLD_PORT, *mode, device], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        line = self.process.stdout.readline().strip()
        if line != "held":
            self.release()
            raise RuntimeError(f"hold_port did not hold {device}: {line!r}")

    @property
    def pid(self):
        return self.process.pid

    def release(self):
        self.process.stdin.close()
        self.process.wait(timeout=WAIT)
        self.process.stdout.close()


@pytest.fixture
def hold():
    holders = []

    def start(device, *mode):
        holder = Holder(device, *mode)
        holders.append(holder)
        return holder

    yield start
    for holder in holders:
        if holder.process.poll() is None:
            holder.release()


def readme_python_section():
    with open(README, encoding="utf-8") as file:
        text = file.read()
    return text.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]


def readme_examples():
    """{title: code} for every "### Example: ..." of the README's "## From Python"."""
    examples = {}
    for part in readme_python_section().split("\n### Example: ")[1:]:
        title = part.split("\n", 1)[0]
        examples[title] = re.search(r"```python\n(.*?)```", part, re.S).group(1)
    return examples


def readme_python_blocks():
    """Every Python block of the README's "## From Python", the examples and the first."""
    return re.findall(r"```python\n(.*?)```", readme_python_section(), re.S)


def run_script(python, code, link, cwd, env=None, timeout=WAIT * 2):
    """`code` with its "/tmp/camera" made `link`, run as a plain script (python3 example.py)
    by `python`; its output, once it has ended well."""
    script = code.replace('"/tmp/camera"', repr(link))
    assert script != code, "the example names no /tmp/camera"
    path = os.path.join(cwd, "example.py")
    with open(path, "w", encoding="utf-8") as file:
        file.write(script)
    done = subprocess.run([python, path], cwd=cwd, env=dict(env or os.environ, MPLBACKEND="Agg"),
                          capture_output=True, text=True, timeout=timeout)
    assert done.returncode == 0, done.stderr
    return done.stdout
