# SPDX-License-Identifier: MIT
"""Builds the compiled part of the Python module (skarvelo._skarvelo) through the
project's CMake: the core and the module only, no window, client, tests or benchmarks,
so no Qt is needed. The core goes in statically; at run time the module needs NumPy
alone. The rest of the metadata is in pyproject.toml.

SKARVELO_CMAKE_BUILD_DIR names the CMake build folder to use (and reuse: a second build
is then incremental); ccache is used where it is installed.

setuptools' own build folders and the egg-info go to a temporary folder, removed at the
end: the source tree's build/ is CMake's, and an install leaves the tree as it was.
"""

import atexit
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext
from setuptools.command.egg_info import egg_info

ROOT = Path(__file__).resolve().parent
SCRATCH = tempfile.mkdtemp(prefix="skarvelo-setup-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)


def project_version():
    """The version CMake's project() gives: the one place the project keeps it."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*skarvelo\s+VERSION\s+([0-9][0-9.]*)", text, re.M)
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(skarvelo VERSION ...)")
    return found.group(1)


class CMakeExtension(Extension):
    """An extension CMake builds: setuptools compiles no source of it."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class BuildOutsideTheTree(build):
    """bdist.*, lib.* and temp.* in the scratch folder, not in the tree's build/."""

    def initialize_options(self):
        super().initialize_options()
        self.build_base = os.path.join(SCRATCH, "build")


class EggInfoOutsideTheTree(egg_info):
    """skarvelo.egg-info in the scratch folder, not beside the package's sources."""

    def initialize_options(self):
        super().initialize_options()
        self.egg_base = SCRATCH


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = Path(os.environ.get("SKARVELO_CMAKE_BUILD_DIR") or Path(self.build_temp) / "cmake").resolve()
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DSKARVELO_PYTHON={sys.executable}",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DSKARVELO_BUILD_WINDOW=OFF", "-DSKARVELO_BUILD_CLI=OFF",
            "-DSKARVELO_BUILD_TESTS=OFF", "-DSKARVELO_BUILD_BENCH=OFF",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"] if not (build_dir / "CMakeCache.txt").exists() else []
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        subprocess.run(configure, check=True)
        # Every core unless pip says otherwise: a build from source is most of an install.
        jobs = self.parallel if type(self.parallel) is int and self.parallel > 0 else (os.cpu_count() or 1)
        build = ["cmake", "--build", str(build_dir), "--target", ext.target, "--parallel", str(jobs)]
        subprocess.run(build, check=True)
        # Named for this Python, as pybind11 names it: _skarvelo.cpython-311-x86_64-linux-gnu.so
        built = build_dir / "python" / "skarvelo" / ("_skarvelo" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("skarvelo._skarvelo", target="_skarvelo")],
    cmdclass={"build": BuildOutsideTheTree, "build_ext": CMakeBuild, "egg_info": EggInfoOutsideTheTree},
)
