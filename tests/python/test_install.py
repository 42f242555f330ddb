# SPDX-License-Identifier: MIT
"""The module the Python way, offline: `pip install .` into a venv, and a wheel built by
`python3 -m build` installed into a second one; each runs every Python block of the
README's "From Python" as a plain script, with nothing of the build tree on its path.
Neither leaves anything in the source tree.

Both builds share one CMake folder (SKARVELO_PIP_CMAKE_BUILD, kept between runs), so the
second is a no-op and a rerun builds only what changed."""

import glob
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

import pytest

from support import WAIT, readme_python_blocks, run_script

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# A build of the core and the module: minutes on a loaded machine.
BUILD_TIME = 900


def run(*command, env, cwd=SOURCE):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=BUILD_TIME)
    assert done.returncode == 0, f"{' '.join(map(str, command))}\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}"
    return done.stdout


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as file:
        return re.search(r"^project\(skarvelo VERSION ([0-9.]+)", file.read(), re.M).group(1)


@pytest.fixture(scope="module")
def environment(tmp_path_factory):
    """The environment of a user's shell: no build tree on the Python path."""
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    env.pop("PYTHONPATH", None)
    env["SKARVELO_CMAKE_BUILD_DIR"] = os.environ.get("SKARVELO_PIP_CMAKE_BUILD") or str(
        tmp_path_factory.mktemp("cmake"))
    return env


def make_venv(path, env):
    # --system-site-packages: NumPy (and Matplotlib for the examples) from Debian.
    run(sys.executable, "-m", "venv", "--system-site-packages", str(path), env=env)
    return str(path / "bin" / "python")


# What setuptools leaves in a source tree unless told otherwise: its build folders (in
# build/, which is CMake's here) and the egg-info beside the package.
SETUPTOOLS_LEFTOVERS = ("build/bdist.*", "build/lib.*", "build/temp.*", "python/*.egg-info", "*.egg-info")


def setuptools_leftovers():
    """{path: modification time} of what setuptools may leave in the tree."""
    return {path: os.stat(path).st_mtime_ns
            for pattern in SETUPTOOLS_LEFTOVERS for path in glob.glob(os.path.join(SOURCE, pattern))}


@pytest.fixture(scope="module")
def tree_before():
    return setuptools_leftovers()


@pytest.fixture(scope="module")
def installs(tmp_path_factory, environment, tree_before):
    """{route: the venv's python}: `pip install .`, and the wheel in a venv of its own."""
    base = tmp_path_factory.mktemp("venvs")
    pip_python = make_venv(base / "pip", environment)
    wheels = base / "wheels"
    run(pip_python, "-m", "build", "--wheel", "--no-isolation", "--outdir", str(wheels), SOURCE, env=environment)
    run(pip_python, "-m", "pip", "install", "--no-build-isolation", "--no-index", SOURCE, env=environment)
    (wheel,) = wheels.glob("*.whl")
    wheel_python = make_venv(base / "wheel", environment)
    run(wheel_python, "-m", "pip", "install", "--no-index", str(wheel), env=environment)
    return {"pip": pip_python, "wheel": wheel_python, "wheel file": wheel}


def test_an_install_leaves_the_source_tree_as_it_was(installs, tree_before):
    after = setuptools_leftovers()
    made = sorted(path for path in after if path not in tree_before)
    changed = sorted(path for path in after if path in tree_before and after[path] != tree_before[path])
    assert not made and not changed, f"left in the source tree: made {made}, changed {changed}"


def test_the_wheel_is_tagged_for_this_python_and_carries_the_package(installs):
    wheel = installs["wheel file"]
    tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    assert wheel.name == f"skarvelo-{project_version()}-{tag}-{tag}-{platform}.whl"
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        metadata = archive.read(f"skarvelo-{project_version()}.dist-info/METADATA").decode()
    extension = "skarvelo/_skarvelo" + sysconfig.get_config_var("EXT_SUFFIX")
    assert {"skarvelo/__init__.py", "skarvelo/__init__.pyi", "skarvelo/py.typed", extension} <= names
    assert "Requires-Dist: numpy" in metadata.splitlines()


@pytest.mark.parametrize("route", ["pip", "wheel"])
def test_the_installed_module_stands_alone(installs, environment, route):
    python = installs[route]
    venv = os.path.dirname(os.path.dirname(python))
    code = "import skarvelo, numpy; print(skarvelo.__file__); print(skarvelo.__version__)"
    path, version = run(python, "-c", code, env=environment, cwd=venv).splitlines()
    assert path.startswith(venv + os.sep) and version == project_version()
    # The core is linked in: nothing of the build tree is loaded, only the system's libraries.
    extension = os.path.join(os.path.dirname(path), "_skarvelo" + sysconfig.get_config_var("EXT_SUFFIX"))
    if shutil.which("ldd"):
        libraries = run("ldd", extension, env=environment)
        assert "skarvelo" not in libraries and "Qt" not in libraries and "not found" not in libraries


@pytest.mark.parametrize("route", ["pip", "wheel"])
@pytest.mark.parametrize("block", range(len(readme_python_blocks())))
def test_the_readme_examples_run_from_the_venv(installs, environment, start_adapter, tmp_path, route, block):
    link = str(tmp_path / "camera")
    # Unpaced: the examples' output is checked where they are run from the build tree.
    start_adapter("--unpaced", "--link", link)
    run_script(installs[route], readme_python_blocks()[block], link, str(tmp_path), env=environment, timeout=WAIT * 2)
