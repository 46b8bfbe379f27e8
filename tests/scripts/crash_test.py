"""A program that crashes ends at once and says so. crash_probe.exe writes
through a null pointer:
- under scripts/run without a display, the run ends within 30 s with exit
  code 70, one line on stderr names the exception (0xc0000005) and the run's
  crash.log, which holds Wine's backtrace, and the program's stdout holds
  none of it;
- under cmake/wine-run (what CTest runs a Windows test with) it fails within
  30 s the same way, with exit code 70 and the exception named;
- no winedbg of either run outlives it.
Exit codes of programs that do not crash pass through both unchanged (0, 5),
except 70, which means a crash: a program's own 70 gives 1 and says so.

usage: crash_test.py <crash_probe.exe> <run_probe.exe>"""
import os
import pathlib
import re
import subprocess
import sys
import time

SOURCE = pathlib.Path(__file__).resolve().parents[2]
CRASH_CODE = 70
LIMIT_S = 30
LINE = re.compile(r"^(?P<who>run|wine-run): (?P<program>.*) crashed: exception 0xc0000005 "
                  r"\(page fault on write access to 0x0+\) at 0x[0-9a-f]+; Wine's backtrace is in (?P<log>.+)$")
failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}")


def start(command, environment):
    return (time.time(), subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True, errors="replace", env=environment))


def finish(what, started):
    """Waits for a started command, at most twice the limit; its exit code,
    seconds, stdout and stderr."""
    begun, process = started
    try:
        out, err = process.communicate(timeout=2 * LIMIT_S)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        fail(f"{what} did not end in {2 * LIMIT_S} s:\n{err[-2000:]}")
    return process.returncode, time.time() - begun, out, err


def live_winedbg(prefix):
    """The winedbg processes, not yet ended, whose WINEPREFIX is prefix."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if "winedbg" not in (entry / "cmdline").read_bytes().decode(errors="replace").lower():
                continue
            if (entry / "stat").read_text().rsplit(")", 1)[1].split()[0] == "Z":
                continue  # ended; only its parent's wait is missing
            environment = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environment:
            found.append(entry.name)
    return found


def check_no_winedbg(what, prefix):
    deadline = time.time() + 3
    while (left := live_winedbg(prefix)) and time.time() < deadline:
        time.sleep(0.2)
    if left:
        fail(f"{what}: winedbg processes {left} of {prefix} outlived it")


def check_crash(what, result, who):
    """The crash's exit code, in time, its one line on stderr, the backtrace
    in the log it names and not in the program's output; the log."""
    code, seconds, out, err = result
    print(f"{what}: exit code {code} after {seconds:.1f} s")
    if code != CRASH_CODE:
        fail(f"{what}: exit code {code}, not the crash's {CRASH_CODE}; stderr:\n{err[-2000:]}")
    if seconds > LIMIT_S:
        fail(f"{what} took {seconds:.1f} s, more than {LIMIT_S}")
    ours = [line for line in err.splitlines() if line.startswith(f"{who}: ")]
    matches = [m for m in map(LINE.match, ours) if m]
    if len(ours) != 1 or not matches:
        fail(f"{what}: stderr does not have the one line of {who} naming the exception:\n{err[-2000:]}")
        return None
    log = pathlib.Path(matches[0]["log"])
    print(f"{what}: {ours[0]}")
    text = log.read_text(errors="replace") if log.is_file() else ""
    if "Backtrace:" not in text or "page fault on write access" not in text:
        fail(f"{what}: the log {log} does not hold Wine's backtrace:\n{text[-2000:]}")
    if "crash_probe: writing through a null pointer" not in out:
        fail(f"{what}: the program's stdout is not there:\n{out[-2000:]}")
    for stream, text in (("stdout", out), ("stderr", err)):
        if "Backtrace:" in text or "Register dump:" in text:
            fail(f"{what}: Wine's report reached the program's {stream}:\n{text[-2000:]}")
    return log


def check_code(what, result, code, note=None):
    got, seconds, _, err = result
    print(f"{what}: exit code {got} after {seconds:.1f} s")
    if got != code:
        fail(f"{what}: exit code {got}, not {code}; stderr:\n{err[-2000:]}")
    if "crashed" in err:
        fail(f"{what}: a crash was reported:\n{err[-2000:]}")
    if note and note not in err:
        fail(f"{what}: stderr does not say {note!r}:\n{err[-2000:]}")


def main(crash_probe, run_probe):
    run = ["bash", str(SOURCE / "scripts/run")]
    wine_run = ["bash", str(SOURCE / "cmake/wine-run")]
    # scripts/run as a user meets it without a display: a private X server,
    # which no crash dialog may wait on. The runs go at once.
    headless = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    runs = {
        "crash": start([*run, str(crash_probe)], headless),
        0: start([*run, str(run_probe), "100", "0"], headless),
        5: start([*run, str(run_probe), "100", "5"], headless),
        CRASH_CODE: start([*run, str(run_probe), "100", str(CRASH_CODE)], headless),
    }
    results = {key: finish(f"scripts/run ({key})", started) for key, started in runs.items()}
    log = check_crash("scripts/run crash_probe.exe", results["crash"], "run")
    if log:
        runs_folder = SOURCE / "build/runs"
        if log.parent.parent != runs_folder or not log.parent.name.startswith("run."):
            fail(f"scripts/run's crash log {log} is not in a run folder of {runs_folder}")
        if (log.parent / "prefix").exists():
            fail(f"scripts/run left its prefix {log.parent / 'prefix'} behind")
        check_no_winedbg("scripts/run crash_probe.exe", log.parent / "prefix")
    check_code("scripts/run run_probe.exe 0", results[0], 0)
    check_code("scripts/run run_probe.exe 5", results[5], 5)
    check_code(f"scripts/run run_probe.exe {CRASH_CODE}", results[CRASH_CODE], 1,
               f"own exit code {CRASH_CODE}")

    # cmake/wine-run, as CTest runs a Windows test, in this test's prefix.
    result = finish("cmake/wine-run crash_probe.exe", start([*wine_run, str(crash_probe)], dict(os.environ)))
    check_crash("cmake/wine-run crash_probe.exe", result, "wine-run")
    if "WINEPREFIX" in os.environ:
        check_no_winedbg("cmake/wine-run crash_probe.exe", os.environ["WINEPREFIX"])
    check_code("cmake/wine-run run_probe.exe 5",
               finish("cmake/wine-run run_probe.exe 5", start([*wine_run, str(run_probe), "100", "5"],
                                                              dict(os.environ))), 5)
    if failures:
        sys.exit(1)
    print("a crash ends each run at once with its own exit code and the exception named")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve())
