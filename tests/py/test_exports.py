"""The service-node C interface, called the way a host process would."""
import ctypes
import importlib.util

import pytest

HOST_CALLBACK_SETTERS = [
    "allow_download", "allow_upload", "download", "upload",
    "build_message_channel", "close_channel", "get_channel_id_by_conn_id",
    "get_all_conn_id", "get_self_conn_id",
    "get_connect_stats", "get_traffic_by_conn_id", "get_traffic_stats", "get_topic_stats",
    "get_node_address", "is_self_node", "gen_id", "switch_private_key",
    "get_all_installed_service", "get_all_local_service", "get_service_detail", "get_service_id",
    "has_service", "load_service", "unload_service",
    "send_message", "pulish_message",
    "subscribe", "unsubscribe", "qlc_subscribe_topic", "qlc_cancel_subscribe_topic",
    "xport_subscribe_topic", "xport_cancel_subscribe_topic",
    "event_response_func", "response_func",
    "eth_call", "eth_send_transaction",
    "log_output",
]

OFFSET_FUNC = ctypes.CFUNCTYPE(ctypes.c_int32)


@pytest.fixture(scope="module")
def lib():
    spec = importlib.util.find_spec("halvex_core")
    assert spec is not None and spec.origin
    lib = ctypes.CDLL(spec.origin)
    lib.inject_offset_whole_seconds.argtypes = [OFFSET_FUNC]
    lib.inject_offset_whole_seconds.restype = None
    lib.result_in.argtypes = [ctypes.c_int64, ctypes.c_void_p, ctypes.c_uint32]
    lib.result_in.restype = None
    for name in HOST_CALLBACK_SETTERS:
        setter = getattr(lib, "inject_" + name)
        setter.argtypes = [ctypes.c_void_p]
        setter.restype = None
    yield lib
    reset = OFFSET_FUNC(lambda: 0)
    lib.inject_offset_whole_seconds(reset)


def test_all_exports_are_present(lib):
    assert len(HOST_CALLBACK_SETTERS) == 37
    names = ["inject_" + n for n in HOST_CALLBACK_SETTERS] + ["inject_offset_whole_seconds", "result_in"]
    missing = [n for n in names if not hasattr(lib, n)]
    assert missing == []


def test_setters_take_any_address(lib):
    keep = OFFSET_FUNC(lambda: 0)
    address = ctypes.cast(keep, ctypes.c_void_p).value
    for name in HOST_CALLBACK_SETTERS:
        setter = getattr(lib, "inject_" + name)
        setter(address)
        setter(None)


def test_offset_function_is_called_once_at_once(lib):
    calls = []

    def eight_hours():
        calls.append(28800)
        return 28800

    def minus_one_hour():
        calls.append(-3600)
        return -3600

    east, west = OFFSET_FUNC(eight_hours), OFFSET_FUNC(minus_one_hour)
    lib.inject_offset_whole_seconds(east)
    assert calls == [28800]
    lib.inject_offset_whole_seconds(west)
    assert calls == [28800, -3600]


def test_result_without_a_callback_returns(lib):
    lib.result_in(42, None, 0)
    lib.result_in(-(2**63), None, 0)
    payload = bytes([0x08, 0x02, 0x30, 0x07]) + b"body"
    lib.result_in(7, payload, len(payload))
