"""A long-lived client process that evaluates Python lines sent to it, for tests
that make many calls: one process (one link) serves a whole group of cases.

    session = ClientSession(pipe_dir)
    session.run("import halvex_core as h")
    value = session.eval("h.get_trading_days('szse', '2024-01-02', '2024-01-31')")
    exc = session.raises("h.get_tick('x', '', 0, 0)")   # -> Raised(type, args, text)

Results travel back as JSON: ints, floats (NaN and infinities included), texts,
None, bools, lists, tuples (as lists), dicts and record objects, which become
{"__class__": name, attribute: value, ...} in attribute order.
"""

from __future__ import annotations

import json
from dataclasses import dataclass

from hvx_peer.process import ClientProcess

_SERVER = r'''
import json, sys, types, traceback

def _dump(v):
    if v is None or isinstance(v, (bool, int, float, str)):
        return v
    if isinstance(v, (list, tuple)):
        return [_dump(x) for x in v]
    if isinstance(v, dict):
        return {str(k): _dump(x) for k, x in v.items()}
    t = type(v)
    fields = [k for k, d in t.__dict__.items() if isinstance(d, types.GetSetDescriptorType)
              and not k.startswith("__")]
    out = {"__class__": t.__name__}
    for k in fields:
        out[k] = _dump(getattr(v, k))
    return out

_env = {"dump": _dump}
print("session ready", flush=True)
for _line in sys.stdin:
    _req = json.loads(_line)
    try:
        if _req["mode"] == "run":
            exec(_req["code"], _env)
            _out = {"ok": None}
        else:
            _out = {"ok": _dump(eval(_req["code"], _env))}
    except BaseException as _e:
        _out = {"raised": type(_e).__name__, "module": type(_e).__module__,
                "args": [a if isinstance(a, (str, int)) else repr(a) for a in _e.args],
                "text": str(_e), "cause": repr(_e.__cause__) if _e.__cause__ else None,
                "trace": traceback.format_exc()}
    print("@@" + json.dumps(_out), flush=True)
'''


@dataclass
class Raised:
    type: str
    module: str
    args: list
    text: str
    cause: str | None
    trace: str

    def __repr__(self) -> str:
        return f"Raised({self.module}.{self.type}: {self.text!r})"


class SessionError(AssertionError):
    pass


class ClientSession:
    def __init__(self, pipe_dir, env: dict | None = None, timeout: float = 60):
        self.timeout = timeout
        self.client = ClientProcess(_SERVER, pipe_dir, env=env)
        self.client.expect("session ready", timeout)

    def _request(self, mode: str, code: str):
        self.client.send(json.dumps({"mode": mode, "code": code}))
        while True:
            line = self.client.read_line(self.timeout)
            if line.startswith("@@"):
                return json.loads(line[2:])

    def result(self, code: str):
        """The evaluated value, or a Raised."""
        out = self._request("eval", code)
        if "ok" in out:
            return out["ok"]
        return Raised(out["raised"], out["module"], out["args"], out["text"], out["cause"], out["trace"])

    def eval(self, code: str):
        """The evaluated value; an exception in the client fails the test."""
        out = self.result(code)
        if isinstance(out, Raised):
            raise SessionError(f"{code} raised {out!r}\n{out.trace}")
        return out

    def raises(self, code: str) -> Raised:
        """The exception the expression raised; a value fails the test."""
        out = self.result(code)
        if not isinstance(out, Raised):
            raise SessionError(f"{code} returned {out!r}, expected an exception")
        return out

    def run(self, code: str) -> None:
        """Executes statements; an exception fails the test."""
        out = self._request("run", code)
        if "ok" not in out:
            raise SessionError(f"{code!r} raised {out['raised']}: {out['text']}\n{out['trace']}")

    def close(self) -> None:
        self.client.kill()
