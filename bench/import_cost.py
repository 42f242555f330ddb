# SPDX-License-Identifier: MIT
"""What `import skarvelo` adds to a program that has imported NumPy: the median time and
resident memory over fresh interpreters, and whether any Qt library got mapped.
Prints "milliseconds megabytes qt-mapped launches" on one line."""

import statistics
import subprocess
import sys

PROBE = """
import time
def rss_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
import numpy
before_kb, start = rss_kb(), time.perf_counter()
import skarvelo
took = time.perf_counter() - start
with open("/proc/self/maps") as maps:
    qt = "libQt6" in maps.read()
print(took * 1000, (rss_kb() - before_kb) / 1024, int(qt))
"""

LAUNCHES = 9


def main():
    module_dir = sys.argv[1]
    runs = []
    for _ in range(LAUNCHES):
        out = subprocess.run([sys.executable, "-c", PROBE], check=True, stdout=subprocess.PIPE, text=True,
                             env={"PYTHONPATH": module_dir, "PATH": "/usr/bin:/bin"}).stdout.split()
        runs.append((float(out[0]), float(out[1]), out[2] == "1"))
    print(statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs), int(any(r[2] for r in runs)),
          LAUNCHES)


if __name__ == "__main__":
    main()
