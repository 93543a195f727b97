"""A Python snippet run as a fresh client process, pointed at a peer's directory.

Each process holds one link for its life (the module never reconnects), so
every scenario gets its own. The snippet can talk to the test line by line:
it prints to stdout (read with read_line / expect) and reads stdin (send)."""

from __future__ import annotations

import os
import queue
import subprocess
import sys
import threading
from dataclasses import dataclass


@dataclass
class ClientResult:
    returncode: int
    stdout: str
    stderr: str

    @property
    def ok(self) -> bool:
        return self.returncode == 0

    def check(self) -> ClientResult:
        """Fails unless the process exited with 0; returns self."""
        assert self.returncode == 0, f"client exited with {self.returncode}\n--- stdout\n{self.stdout}--- stderr\n{self.stderr}"
        return self


class ClientProcess:
    def __init__(self, code: str, pipe_dir: str | os.PathLike, *, env: dict | None = None,
                 args: list[str] | None = None):
        full_env = dict(os.environ)
        full_env.update({"HVX_PIPE_DIR": os.fspath(pipe_dir), "PYTHONUNBUFFERED": "1",
                         "PYTHONIOENCODING": "utf-8"})
        full_env.update(env or {})
        self.pipe_dir = os.fspath(pipe_dir)
        self.proc = subprocess.Popen(
            [sys.executable, "-X", "faulthandler", "-c", code, *(args or [])],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=full_env, cwd=self.pipe_dir, text=True, encoding="utf-8", errors="replace")
        self._lines: queue.Queue = queue.Queue()
        self._out: list[str] = []
        self._err: list[str] = []
        self._readers = [
            threading.Thread(target=self._pump, args=(self.proc.stdout, self._out, self._lines), daemon=True),
            threading.Thread(target=self._pump, args=(self.proc.stderr, self._err, None), daemon=True),
        ]
        for t in self._readers:
            t.start()

    @staticmethod
    def _pump(stream, into: list, lines) -> None:
        for line in stream:
            into.append(line)
            if lines is not None:
                lines.put(line)
        if lines is not None:
            lines.put(None)

    @property
    def alive(self) -> bool:
        return self.proc.poll() is None

    @property
    def stdout(self) -> str:
        """stdout so far."""
        return "".join(self._out)

    @property
    def stderr(self) -> str:
        """stderr so far."""
        return "".join(self._err)

    def send(self, line: str = "") -> None:
        """Writes one line to the snippet's stdin."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def read_line(self, timeout: float = 30) -> str:
        """The next stdout line, without its newline."""
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"client printed no line within {timeout}s\n{self._report()}") from None
        if line is None:
            self._lines.put(None)
            raise EOFError(f"client's stdout ended\n{self._report()}")
        return line.rstrip("\n")

    def expect(self, text: str, timeout: float = 30) -> str:
        """Reads lines until one equals text; returns it."""
        while True:
            line = self.read_line(timeout)
            if line == text:
                return line

    def wait(self, timeout: float = 60) -> ClientResult:
        """Closes stdin and waits for the end; on timeout the process is killed
        and TimeoutError carries what it printed."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise TimeoutError(f"client still running after {timeout}s (killed)\n{self._report()}") from None
        self._finish()
        return ClientResult(self.proc.returncode, self.stdout, self.stderr)

    def kill(self) -> None:
        if self.alive:
            self.proc.kill()
        self.proc.wait()
        self._finish()

    def _finish(self) -> None:
        for t in self._readers:
            t.join(5)
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass

    def _report(self) -> str:
        return f"--- stdout\n{self.stdout}--- stderr\n{self.stderr}"
