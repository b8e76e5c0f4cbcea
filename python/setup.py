"""Builds vornfilm._vornfilm with the project's CMake for pip (see pyproject.toml)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PROJECT = pathlib.Path(__file__).resolve().parent.parent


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
                               "-j", str(os.cpu_count() or 2)])
        built = next((build / "python" / "vornfilm").glob("_vornfilm" + sysconfig.get_config_var("EXT_SUFFIX")))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built, target)


setup(version=project_version(), ext_modules=[Extension("vornfilm._vornfilm", sources=[])], cmdclass={"build_ext": CMakeBuild})
