"""The peer's TaskService (hvx_peer.tasks): what it keeps of tasks, logs,
analyses and announced task ids, and what it answers, driven by raw frames
written by hand."""

from __future__ import annotations

import pytest
from test_peer import Terminalside, reply_head

from hvx_peer import reports, schema, services, tasks, wire

M = schema.message


def task_call(method: str, body) -> bytes:
    header = wire.prefixed(M("RequestHeader")(service="TaskService", version="0.0.1", method=method))
    return header + wire.record_bytes(body)


@pytest.fixture
def store():
    return tasks.TaskStore()


@pytest.fixture
def link(make_peer, store):
    peer = make_peer(handlers=services.handlers(task_store=store))
    side = Terminalside(peer)
    peer.wait_connected()
    side.peer = peer
    yield side
    side.incoming.close()
    side.outgoing.close()


def answer(link, method: str, body, request_id: int = 1):
    """Sends one TaskService call; returns (Status, body bytes after it)."""
    link.send(wire.FRAME_REMOTE_CALL, request_id, task_call(method, body))
    _, payload = link.recv_frame()
    head = reply_head(wire.varint(request_id))
    assert payload.startswith(head)
    status_bytes, rest = wire.split_prefixed(payload[len(head):])
    body_bytes = wire.split_prefixed(rest)[0] if rest else None
    return M("Status").FromString(status_bytes), body_bytes


def create(link, **fields) -> int:
    status, body = answer(link, "CreateTask", M("CreateTaskRequest")(**fields))
    assert status.err_code == 0, status.err_msg
    return M("TaskRecord").FromString(body).id


def test_tasks_are_created_for_known_owners_and_keep_what_was_asked(link, store):
    first = create(link, name="双均线回测", task_type=1, owner_id=1001, frequency=3, frequency_num=1,
                   begin_date=20240102, end_date=20240628)
    second = create(link, name="实盘", task_type=4, owner_id=5_000_000_001, frequency=2, targets=["SHFE.rb2405", ""],
                    account_ids=[0, 7])
    third = create(link, name="因子", task_type=2, owner_id=7)
    assert [first, second, third] == list(store.tasks) == [tasks.FIRST_TASK_ID + i for i in range(3)]
    assert first > 1 << 32  # ids beyond 32 bits
    t = store.tasks[first]
    assert (t.name, t.task_type, t.owner_id, t.frequency, t.frequency_num, t.begin_date, t.end_date) == \
        ("双均线回测", 1, 1001, 3, 1, 20240102, 20240628)
    assert (store.tasks[second].targets, store.tasks[second].account_ids) == (["SHFE.rb2405", ""], [0, 7])


@pytest.mark.parametrize("fields, text", [
    ({"task_type": 3, "owner_id": 1001}, "不支持的任务类型：3"),
    ({"owner_id": 1001}, "不支持的任务类型：0"),
    ({"task_type": 1, "owner_id": 99}, "策略不存在：99"),
    ({"task_type": 4, "owner_id": 7}, "策略不存在：7"),
    ({"task_type": 2, "owner_id": 1001}, "因子不存在：1001"),
    ({"task_type": 2, "owner_id": -1}, "因子不存在：-1"),
])
def test_a_task_for_an_unknown_owner_or_type_is_refused(link, store, fields, text):
    status, body = answer(link, "CreateTask", M("CreateTaskRequest")(name="x", **fields))
    assert (status.err_code, status.err_msg, body) == (1, text, None)
    assert store.tasks == {}


def test_logs_and_analyses_are_kept_per_task_and_the_status_follows_them(link, store):
    strategy = create(link, name="s", task_type=1, owner_id=1002)
    factor = create(link, name="f", task_type=2, owner_id=8)

    assert answer(link, "OutputLog", M("OutputLogRequest")(task_id=strategy, log="第一行"))[0].err_code == 0
    assert answer(link, "OutputLog", M("OutputLogRequest")(task_id=strategy, log=""))[0].err_code == 0
    assert store.tasks[strategy].logs == ["第一行", ""]

    def status_of(task_id):
        st, body = answer(link, "QueryTaskStatus", M("QueryTaskStatusRequest")(task_id=task_id))
        assert st.err_code == 0
        got = M("TaskStatus").FromString(body)
        return got.status, got.report_type

    # An analysed task is queued, then running, then done (hvx_peer.reports).
    running = [(reports.QUEUED, 0), (reports.RUNNING, 0)]
    assert status_of(strategy) == (reports.NO_REPORT, 0)
    order = M("AnalyzeOrderRequest")(task_id=strategy, account=M("AccountInfo")(name="a"),
                                     trades=[M("AnalysisOrder")(market=1, code="000001", volume=100)])
    assert answer(link, "AnalyzeOrder", order)[0].err_code == 0
    assert store.tasks[strategy].order_analyses == [order]
    assert [status_of(strategy) for _ in range(3)] == running + [(reports.DONE, reports.REPORT_ORDER)]

    values = M("AnalyseFactorRequest")(task_id=factor, date_list=[20240102],
                                       factor_values=[M("FactorValues")(values=[1.0])])
    assert answer(link, "AnalyseFactorWithValue", values)[0].err_code == 0
    assert store.tasks[factor].factor_analyses == [values]
    assert [status_of(factor) for _ in range(3)] == running + [(reports.DONE, reports.REPORT_FACTOR)]


@pytest.mark.parametrize("method, body, text", [
    ("OutputLog", M("OutputLogRequest")(task_id=5, log="x"), "任务不存在：5"),
    ("QueryTaskStatus", M("QueryTaskStatusRequest")(), "任务不存在：0"),
    ("AnalyzeOrder", M("AnalyzeOrderRequest")(task_id=-1), "任务不存在：-1"),
    ("AnalyzeOrder", "factor", f"任务类型不符：{tasks.FIRST_TASK_ID + 1} 是因子任务"),
    ("AnalyseFactorWithValue", "strategy", f"任务类型不符：{tasks.FIRST_TASK_ID} 是策略任务"),
])
def test_calls_for_a_missing_task_or_of_the_wrong_kind_fail(link, store, method, body, text):
    ids = {"strategy": create(link, name="s", task_type=1, owner_id=1001),
           "factor": create(link, name="f", task_type=2, owner_id=7)}
    if isinstance(body, str):
        request = M("AnalyzeOrderRequest" if method == "AnalyzeOrder" else "AnalyseFactorRequest")
        body = request(task_id=ids[body])
    assert answer(link, method, body) == (M("Status")(err_code=1, err_msg=text), None)
    assert all(not (t.logs or t.order_analyses or t.factor_analyses) for t in store.tasks.values())


def test_task_id_notices_are_recorded_signed_and_never_answered(link, store):
    for task_id in (42, (1 << 64) - 1, 0):
        link.send(wire.FRAME_TASK_ID, task_id, b"")
    # Answered calls come back in order; a notice would have answered first.
    assert answer(link, "QueryTaskStatus", M("QueryTaskStatusRequest")(), request_id=9)[0].err_code == 1
    assert store.announced == [42, -1, 0]
    assert [f.id for f in link.peer.frames_of_type(wire.FRAME_TASK_ID)] == [42, (1 << 64) - 1, 0]


def test_the_data_set_handlers_include_the_task_service():
    table = services.handlers()
    for method in ("CreateTask", "OutputLog", "QueryTaskStatus", "AnalyzeOrder", "AnalyseFactorWithValue"):
        assert callable(table[("TaskService", method)])
    assert callable(table[wire.FRAME_TASK_ID])
