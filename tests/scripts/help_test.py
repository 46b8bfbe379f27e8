"""Every script answers --help and -h with its usage and exit code 0, and an
unknown argument with an error that names it; either way it changes no file
(in its clone, the home folder or the cache) and starts no program that
installs, builds or runs anything. Each runs in a copy of the clone, with a
home and a cache of its own and, first in PATH, stand-ins for those programs
that only note that they were started. A cache folder that cannot be made
stops a script with an error naming it and the variable.

usage: help_test.py"""
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SCRIPTS = ["setup", "docs", "wine-fix", "demo", "test", "bench", "run"]
STARTED = ["sudo", "apt-get", "apt-cache", "dpkg", "dpkg-query", "dpkg-source", "cmake", "ctest", "ninja", "wine",
           "wineboot", "wineserver", "Xvfb", "xdotool", "import", "doxygen", "python3", "i686-w64-mingw32-g++-posix",
           "i686-w64-mingw32-gcc-posix", "strace", "git"]


def snapshot(*folders):
    """Every file and folder under the folders, with its content's digest."""
    found = {}
    for folder in folders:
        for path in [folder, *folder.rglob("*")] if folder.exists() else []:
            found[str(path)] = hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else "folder"
    return found


def take_started(started):
    """What the stand-ins noted since the last call, emptied."""
    if not started.exists():
        return ""
    text = started.read_text().strip()
    started.unlink()
    return text


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="scripts-help-") as temp:
        temp = pathlib.Path(temp)
        clone, home, stand_ins, elsewhere = temp / "clone", temp / "home", temp / "stand-ins", temp / "elsewhere"
        for folder in ("scripts", "cmake"):
            shutil.copytree(SOURCE / folder, clone / folder)
        for folder in (home, stand_ins, elsewhere):
            folder.mkdir()
        started = temp / "started.log"
        for name in STARTED:
            stand_in = stand_ins / name
            stand_in.write_text(f'#!/bin/sh\necho "{name} $*" >>"{started}"\nexit 1\n')
            stand_in.chmod(0o755)
        environment = {"PATH": f"{stand_ins}:/usr/bin:/bin", "HOME": str(home),
                       "XDG_CACHE_HOME": str(temp / "cache"), "LANG": "C.UTF-8", "DISPLAY": ":0"}
        before = snapshot(clone, home, temp / "cache", elsewhere)
        for script in SCRIPTS:
            for argument, code, stream, expected in [("--help", 0, "stdout", f"usage: scripts/{script}"),
                                                     ("-h", 0, "stdout", f"usage: scripts/{script}"),
                                                     ("--foo", 2, "stderr", "unknown argument --foo")]:
                what = f"scripts/{script} {argument}"
                done = subprocess.run(["bash", str(clone / "scripts" / script), argument], cwd=elsewhere,
                                      env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                      timeout=60)
                if done.returncode != code:
                    failures.append(f"{what}: exit code {done.returncode}, not {code}")
                if expected not in getattr(done, stream):
                    failures.append(f"{what}: its {stream} does not say {expected!r}:\n"
                                    f"{done.stdout[-500:]}{done.stderr[-500:]}")
                if programs := take_started(started):
                    failures.append(f"{what} started: {programs}")
                after = snapshot(clone, home, temp / "cache", elsewhere)
                if after != before:
                    changed = sorted(set(after.items()) ^ set(before.items()))
                    failures.append(f"{what} changed {[path for path, _ in changed][:5]}")
                    before = after
        # A cache folder that cannot be made: the error names the script and
        # the variable, before anything is started.
        for script in ("setup", "test"):
            done = subprocess.run(["bash", str(clone / "scripts" / script)], cwd=elsewhere,
                                  env={**environment, "XDG_CACHE_HOME": "/proc/nocache"}, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=60)
            if done.returncode == 0 or f"{script}: error:" not in done.stderr or "XDG_CACHE_HOME" not in done.stderr:
                failures.append(f"scripts/{script} with XDG_CACHE_HOME=/proc/nocache: exit code {done.returncode}, "
                                f"stderr {done.stderr[-500:]!r}")
            if programs := take_started(started):
                failures.append(f"scripts/{script} with an unusable cache started: {programs}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"{len(SCRIPTS)} scripts: --help and -h print their usage, --foo is named; nothing changed or started")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 1:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main())
