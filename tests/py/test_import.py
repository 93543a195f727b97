import subprocess
import sys


def run(code: str, env=None) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)


def test_import_twice_yields_one_module():
    r = run("import halvex_core as a, importlib, sys; import halvex_core as b; "
            "assert a is b; assert importlib.import_module('halvex_core') is a; print('ok')")
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ok"
