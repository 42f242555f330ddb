# SPDX-License-Identifier: MIT
"""The ports as the module lists them, a port's line and fields, the module's own
documentation, and the program's locale kept when a camera opens."""

import json
import os
import subprocess
import sys

import pytest

import skarvelo
from support import CLI, WAIT, WITH_SYSFS, python_child, run_python


def test_ports_maps_the_com_names():
    ports = skarvelo.ports()
    assert list(ports) == ["COM1", "COM2", "COM3", "COM4"]
    assert all(port.com == name for name, port in ports.items())
    assert all(port.device is None or port.device.startswith("/") for port in ports.values())


def on_known_machine(*command):
    """The output of `command` on the serial ports of tests/support/with_sysfs.sh."""
    done = subprocess.run([WITH_SYSFS, *command], capture_output=True, text=True, timeout=WAIT)
    if done.returncode == 77:
        pytest.skip(done.stderr.strip())
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_ports_are_the_systems_records_and_read_as_the_client_prints_them():
    code = "import json, skarvelo; ports = skarvelo.ports(); print(json.dumps(ports)); print(*ports.values(), sep='\\n')"
    records, *lines = on_known_machine(sys.executable, "-c", code).splitlines()
    assert json.loads(records) == {
        "COM1": ["COM1", "/dev/ttyACM0", "Pico", 0x2e8a, 0x000a, None, "Raspberry Pi", "Pico", "1-3:1.0"],
        "COM2": ["COM2", "/dev/ttyUSB0", "FT232R USB UART", 0x0403, 0x6001, "A1B2C3", "FTDI", "FT232R USB UART",
                 "1-2:1.0"],
        "COM3": ["COM3", "/dev/ttyS0", None, None, None, None, None, None, None],
        "COM4": ["COM4", None, None, None, None, None, None, None, None],
    }
    assert lines == on_known_machine(CLI, "ports").splitlines()
    assert lines[1] == "COM2  /dev/ttyUSB0  FT232R USB UART (USB 0403:6001, serial A1B2C3)"


@pytest.mark.parametrize("port, line", [
    (skarvelo.Port("COM3", None, *[None] * 7), "COM3  (no device)"),
    (skarvelo.Port("COM2", "/dev/cam\udcff", *[None] * 7), "COM2  /dev/cam\udcff"),
    (skarvelo.Port("COM1", "/dev/ttyUSB0", None, 0x1a86, 0x7523, None, None, None, None),
     "COM1  /dev/ttyUSB0  (USB 1a86:7523)"),
    (skarvelo.Port("COM1", "/dev/ttyUSB0", "Cam\udce4", 0x0403, 0x6001, "A1", None, None, None),
     "COM1  /dev/ttyUSB0  Cam\udce4 (USB 0403:6001, serial A1)"),
])
def test_a_port_reads_as_its_line(port, line):
    assert str(port) == line


@pytest.mark.parametrize("fields, error", [
    (dict(vid=0x10000, pid=1), ValueError),
    (dict(vid=-1, pid=1), ValueError),
    (dict(vid="0403", pid=1), TypeError),
    (dict(description=b"FT232R"), TypeError),
])
def test_a_port_made_by_hand_with_wrong_fields_says_which(fields, error):
    port = skarvelo.Port("COM1", "/dev/ttyUSB0", *[None] * 7)._replace(**fields)
    with pytest.raises(error, match=next(iter(fields))):
        str(port)


def test_the_module_reads_well():
    assert skarvelo.FRAME_SHAPE == (120, 128)
    assert "grab" in skarvelo.Camera.grab.__doc__
    text = __import__("pydoc").render_doc(skarvelo.Camera, renderer=__import__("pydoc").plaintext)
    for name in ("grab", "spot", "upload", "series", "close", "ports()"):
        assert name in text
    code, out, err = run_python("import skarvelo; print(skarvelo.ports())")
    assert code == 0 and out.startswith("COM1  ") and len(out.splitlines()) == 4 and err == ""


def test_opening_keeps_the_programs_locale(adapter):
    # Python takes only the character type from the environment; Qt's application object
    # would take every category (a decimal comma for numbers, in some).
    code = """
import locale, sys, skarvelo
before = locale.setlocale(locale.LC_ALL)
with skarvelo.Camera(sys.argv[1]) as cam:
    print(before == locale.setlocale(locale.LC_ALL), locale.setlocale(locale.LC_NUMERIC))
"""
    child = python_child(code, adapter.device, stdout=subprocess.PIPE, text=True,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    out, _ = child.communicate(timeout=30)
    assert (child.returncode, out) == (0, "True C\n")
