"""A gallery that fails changes nothing: scripts/demo --gallery --output DIR
is started, and once it has saved its first picture its demo program is
ended from outside, as another run's end once did. The script must fail,
name the folder it left alone, leave DIR's earlier gallery as it was, and
leave the clone's files (git status, docs/gallery) as they were.

usage: gallery_failure_test.py <build dir>"""
import hashlib
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[2]
WAIT_S = 240


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def digests(folder):
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def git_status():
    done = subprocess.run(["git", "-C", str(SOURCE), "status", "--porcelain"], capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else None


def programs_in(prefix):
    """The Wine processes of the demo program running in the prefix."""
    found = []
    for proc in pathlib.Path("/proc").glob("[0-9]*"):
        try:
            environment = (proc / "environ").read_bytes().split(b"\0")
            command = (proc / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environment and b"spriteblend.exe" in command[0]:
            found.append(int(proc.name))
    return found


def main(build):
    with tempfile.TemporaryDirectory(prefix="scripts-gallery-") as temp:
        target = pathlib.Path(temp) / "gallery"
        target.mkdir()
        (target / "README.md").write_text("the earlier gallery\n")
        (target / "source-00-keyed.png").write_bytes(b"an earlier picture")
        before, status, docs = digests(target), git_status(), digests(SOURCE / "docs/gallery")
        environment = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        environment["SB_BUILD_DIR"] = str(build)
        out = pathlib.Path(temp) / "demo.out"
        with open(out, "wb") as log:
            demo = subprocess.Popen(["bash", str(SOURCE / "scripts/demo"), "--gallery", "--output", str(target)],
                                    cwd=temp, env=environment, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT)
        run = SOURCE / f"build/runs/demo.{demo.pid}"
        deadline = time.time() + WAIT_S
        ended = False
        while demo.poll() is None and time.time() < deadline:
            if not ended and list((run / "gallery").glob("source-*.png")):
                for pid in programs_in(run / "prefix"):
                    os.kill(pid, signal.SIGKILL)
                    ended = True
            time.sleep(0.2)
        if demo.poll() is None:
            demo.kill()
            fail(f"scripts/demo --gallery did not end in {WAIT_S} s:\n{out.read_text(errors='replace')[-2000:]}")
        text = out.read_text(errors="replace")
        if not ended:
            fail(f"the gallery never saved a first picture to end its program after:\n{text[-2000:]}")
        if demo.returncode == 0 or f"{target} was left as it was" not in text:
            fail(f"with its program gone, scripts/demo --gallery ended with exit code {demo.returncode}:\n"
                 f"{text[-2000:]}")
        if digests(target) != before:
            fail(f"the failed gallery changed {target}: {sorted(digests(target))[:5]}")
        if git_status() != status or digests(SOURCE / "docs/gallery") != docs:
            fail(f"the failed gallery changed the clone's files: {git_status()}")
        print("a gallery whose program ended after the first picture failed and changed no file")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(pathlib.Path(sys.argv[1]).resolve())
