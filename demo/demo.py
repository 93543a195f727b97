"""Starts the bundled terminal peer and imports the module against it."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "peer"))

CLIENT = r"""
import halvex_core
print("imported", halvex_core.__name__, "log level:", halvex_core.log.level())
halvex_core.log.output("hello from the demo")
"""


def main() -> int:
    with tempfile.TemporaryDirectory() as pipe_dir:
        env = dict(os.environ, HVX_PIPE_DIR=pipe_dir)
        return subprocess.run([sys.executable, "-c", CLIENT], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
