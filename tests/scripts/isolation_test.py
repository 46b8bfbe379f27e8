"""Runs at once never disturb each other: scripts/run starts a long program in
this clone, then two short ones, one more in this clone and one in a second
clone (on a private X server of its own), end while it runs. The long one's
program must still be running when they have ended, and each run must end
with its own program's exit code, have run in a Wine prefix of its own under
its clone's build folder, and leave no prefix behind; no program's stderr may
hold the wineserver's list of objects.

usage: isolation_test.py <run_probe.exe>"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SHARED_PREFIX = pathlib.Path(os.environ.get("XDG_CACHE_HOME", pathlib.Path.home() / ".cache")) / "spriteblend/wineprefix"
LONG_CODE, SHORT_CODES = 3, (5, 6)
WAIT_S = 120


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Run:
    """scripts/run of one clone, its output in files of the work folder."""

    def __init__(self, clone, work, name, probe, *args, environment=None):
        self.clone, self.name = clone, name
        self.out, self.err = work / f"{name}.out", work / f"{name}.err"
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.process = subprocess.Popen(["bash", str(clone / "scripts/run"), str(probe), *args], cwd=work,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                            env=environment or os.environ)

    def text(self):
        return self.out.read_text(errors="replace")

    def prefix(self):
        lines = [line for line in self.text().splitlines() if line.startswith("prefix=")]
        return pathlib.Path(lines[0][len("prefix="):].strip()) if lines else None

    def wait_started(self):
        deadline = time.time() + WAIT_S
        while self.prefix() is None:
            if self.process.poll() is not None:
                fail(f"{self.name} ended (exit code {self.process.returncode}) before its program started:\n"
                     f"{self.err.read_text(errors='replace')[-2000:]}")
            if time.time() > deadline:
                fail(f"{self.name}: its program did not start in {WAIT_S} s")
            time.sleep(0.1)

    def wait_end(self):
        try:
            self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail(f"{self.name} did not end in {WAIT_S} s")

    def check(self, code):
        """The run's own result; its prefix."""
        err = self.err.read_text(errors="replace")
        if self.process.returncode != code or "done" not in self.text().split():
            fail(f"{self.name} ended with exit code {self.process.returncode}, not its program's {code}; "
                 f"output:\n{self.text()}\nstderr:\n{err[-2000:]}")
        if "handles=" in err or "Token id=" in err:
            fail(f"{self.name}: the wineserver's object list reached the program's stderr:\n{err[-2000:]}")
        prefix = self.prefix()
        runs = self.clone / "build/runs"
        if runs.resolve() not in prefix.resolve().parents:
            fail(f"{self.name} ran in the prefix {prefix}, not one under {runs}")
        if prefix.exists():
            fail(f"{self.name} left its prefix {prefix} behind")
        return prefix


def second_clone(work):
    """A clone with the scripts and the cmake helpers, all scripts/run needs."""
    clone = work / "second clone"
    for folder in ("scripts", "cmake"):
        shutil.copytree(SOURCE / folder, clone / folder)
    return clone


def main(probe):
    work = pathlib.Path(tempfile.mkdtemp(prefix="scripts-isolation-"))
    try:
        other = second_clone(work)
        stop = work / "stop"
        long_run = Run(SOURCE, work, "long", probe, str(WAIT_S * 1000), str(LONG_CODE), windows_path(stop))
        long_run.wait_started()
        private = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        short_runs = [Run(SOURCE, work, "short in this clone", probe, "500", str(SHORT_CODES[0])),
                      Run(other, work, "short in a second clone", probe, "500", str(SHORT_CODES[1]),
                          environment=private)]
        for run in short_runs:
            run.wait_end()
        if long_run.process.poll() is not None or "done" in long_run.text().split():
            fail(f"the long run ended when the short ones did (exit code {long_run.process.returncode}):\n"
                 f"{long_run.err.read_text(errors='replace')[-2000:]}")
        stop.touch()
        long_run.wait_end()
        prefixes = [run.check(code) for run, code in zip(short_runs + [long_run], SHORT_CODES + (LONG_CODE,))]
        if len(set(prefixes)) != len(prefixes) or SHARED_PREFIX in prefixes:
            fail(f"the runs did not each have a prefix of their own: {prefixes}")
        print(f"three runs at once, each in its own prefix, each with its own exit code: {prefixes}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(pathlib.Path(sys.argv[1]).resolve())
