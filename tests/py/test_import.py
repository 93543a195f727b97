"""Start-up at process level: what an import leaves behind, with the terminal
absent and present, and what a second import does."""

import json

from hvx_peer import READ, WRITE, schema

NOT_CONNECTED = "调用接口失败，尚未连接到HVX！"

# Imports the module and prints one JSON line of what the import left behind.
# Threads are counted from the system's list, which holds native threads too.
PROBE = """
import importlib, json, os, sys

def threads():
    return len(os.listdir("/proc/self/task"))

def outcome(f):
    try:
        return ["ok", f()]
    except BaseException as e:
        return [type(e).__name__, *map(str, e.args)]

before = threads()
import halvex_core as h
after = threads()
sys.stdin.readline()  # until the test has seen both pipes accepted (no line: at once)
facts = {
    "new_threads": after - before,
    "cpus": os.sysconf("SC_NPROCESSORS_ONLN"),
    "all_head": h.__all__[:4],
    "missing": [n for n in h.__all__ if not hasattr(h, n)],
    "log": [type(h.log).__name__, h.log.__name__, "halvex_core.log" in sys.modules],
    "log_functions": [[f.__name__, f.__module__, f.__text_signature__] for f in (h.log.level, h.log.output)],
    "dotted_import": outcome(lambda: importlib.import_module("halvex_core.log")),
    "output": outcome(lambda: h.log.output("start-up probe")),
    "level": outcome(h.log.level),
    "typed_call": outcome(lambda: h.get_trading_days("SZSE", "2024-01-02", "2024-01-10")),
    "status_only_call": outcome(lambda: h.real_trade_subscribe(1, ["SZSE.000001"], "tick")),
    "lookup_call": outcome(lambda: h.get_strategy_id("x")),
}
# A second import runs the initialiser again, which hands back the module it
# made (no second link, runtime or log subscriber); so does a reload.
del sys.modules["halvex_core"]
import halvex_core as again
facts["same_after_reimport"] = again is h and importlib.reload(h) is h and sys.modules["halvex_core"] is h
facts["threads_at_end"] = threads() - before
print(json.dumps(facts), flush=True)
"""


def probe(result) -> dict:
    return json.loads(result.check().stdout.splitlines()[-1])


def test_import_without_the_terminal(run_client):
    result = run_client(PROBE, timeout=30)
    facts = probe(result)
    # The link runtime's one worker, and the call runtime's one per processor.
    assert facts["new_threads"] == 1 + facts["cpus"]
    assert facts["threads_at_end"] == facts["new_threads"]
    assert facts["all_head"] == ["PySubscribeTopicInfo", "PyPublishInfo", "PyStockInfo", "get_stock_info"]
    assert facts["missing"] == []
    # log is reached as an attribute only: never entered in sys.modules.
    assert facts["log"] == ["module", "log", False]
    assert facts["log_functions"] == [["level", "halvex_core", "()"], ["output", "halvex_core", "(log_content)"]]
    assert facts["dotted_import"][0] == "ModuleNotFoundError"
    assert facts["output"] == ["ok", None]
    assert facts["level"] == ["ok", "info"]
    # Every remote call fails at once, without a terminal to wait for.
    for call in ("typed_call", "status_only_call", "lookup_call"):
        assert facts[call] == ["ValueError", NOT_CONNECTED], call
    assert facts["same_after_reimport"] is True
    # The link was tried once only, by the first import.
    assert result.stderr.count("连接 HVX 失败！") == 1


def test_import_with_the_terminal_connects_once(make_peer, start_client):
    peer = make_peer(handlers={("DataFetcher", "GetTradingDays"): schema.message("TradingDays")(days=[20240102]),
                               ("DataFetcher", "RealTradeSubscribe"): None})
    client = start_client(PROBE)
    # The peer answers on the pipe the module reads only once it has accepted it.
    peer.wait_connected()
    result = client.wait(30)
    facts = probe(result)
    assert "连接 HVX 失败！" not in result.stderr
    assert facts["new_threads"] == 1 + facts["cpus"]
    assert facts["threads_at_end"] == facts["new_threads"]
    assert facts["typed_call"] == ["ok", [20240102]]
    assert facts["status_only_call"] == ["ok", None]
    assert facts["same_after_reimport"] is True
    assert (peer.accepted(WRITE), peer.accepted(READ)) == (1, 1)


def test_a_second_interpreter_is_refused(run_client):
    result = run_client("""
import halvex_core, _interpreters
# A legacy interpreter lets a single-phase module in; the module itself refuses.
interp = _interpreters.create(_interpreters.new_config("legacy"))
failure = _interpreters.exec(interp, "import halvex_core")
print(failure.type.__name__)
halvex_core.log.output("still usable")
print(halvex_core.log.level())
""", timeout=30).check()
    assert result.stdout.splitlines() == ["ImportError", "info"]
