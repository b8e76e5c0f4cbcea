"""Builds vornfilm._vornfilm with the project's CMake for pip (see pyproject.toml)."""

import atexit
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PROJECT = pathlib.Path(__file__).resolve().parent.parent

# Builds happen in a scratch folder, removed when setuptools is done, so a
# build leaves nothing in the source tree (no build/, no *.egg-info).
SCRATCH = tempfile.mkdtemp(prefix="vornfilm-build-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)


def project_version():
    """The one version number, from project() in the top CMakeLists.txt."""
    text = (PROJECT / "CMakeLists.txt").read_text()
    return re.search(r"project\(vornfilm VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call([
            "cmake", "-S", str(PROJECT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_SHARED_LIBS=OFF", "-DVORNFILM_PYTHON=ON", "-DVORNFILM_TESTS=OFF",
            "-DVORNFILM_TOOLS=OFF", "-DPython_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_vornfilm",
                               "-j", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)])
        built = next((build / "python" / "vornfilm").glob("_vornfilm" + sysconfig.get_config_var("EXT_SUFFIX")))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built, target)


setup(version=project_version(), ext_modules=[Extension("vornfilm._vornfilm", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": os.path.join(SCRATCH, "build")}, "egg_info": {"egg_base": SCRATCH}})
