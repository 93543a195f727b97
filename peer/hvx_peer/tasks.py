"""The terminal's TaskService, as the peer serves it: tasks created for the
data set's strategies and personal factors, their log lines, the order and
factor analyses handed in for them, and the task ids announced with the
one-way task-id notice (frame type 9999).

    store = tasks.TaskStore()
    peer = Peer(directory, handlers=services.handlers(task_store=store))
    ...
    store.tasks[task_id].logs

A task that does not exist, an owner the data set does not know and an
analysis of the wrong kind for its task are answered with a failure Status
carrying a Chinese text, as the terminal does.
"""

from __future__ import annotations

from dataclasses import dataclass, field

from hvx_peer import dataset as ds
from hvx_peer import wire
from hvx_peer.peer import Fail, Frame
from hvx_peer.schema import message

TASK_TYPE_STRATEGY, TASK_TYPE_FACTOR, TASK_TYPE_REALTRADE = 1, 2, 4
TASK_TYPES = {TASK_TYPE_STRATEGY: "策略", TASK_TYPE_FACTOR: "因子", TASK_TYPE_REALTRADE: "实盘"}

# Ids the peer hands out: far from the data set's own ids, and beyond 32 bits
# so that a task id that lost its upper half shows.
FIRST_TASK_ID = 7_000_000_001


@dataclass
class Task:
    id: int
    name: str
    task_type: int
    owner_id: int
    frequency: int = 0
    frequency_num: int = 0
    begin_date: int = 0
    end_date: int = 0
    targets: list[str] = field(default_factory=list)
    account_ids: list[int] = field(default_factory=list)
    logs: list[str] = field(default_factory=list)
    order_analyses: list = field(default_factory=list)   # AnalyzeOrderRequest messages, as received
    factor_analyses: list = field(default_factory=list)  # AnalyseFactorRequest messages, as received


@dataclass
class TaskStore:
    """What the terminal keeps of tasks: every task by id, in creation order,
    and the task ids of the notices received, in arrival order."""
    tasks: dict[int, Task] = field(default_factory=dict)
    announced: list[int] = field(default_factory=list)
    next_id: int = FIRST_TASK_ID

    def new_id(self) -> int:
        task_id, self.next_id = self.next_id, self.next_id + 1
        return task_id


def _signed64(value: int) -> int:
    return value - (1 << 64) if value >= 1 << 63 else value


def _no_task(task_id: int) -> Fail:
    return Fail(1, f"任务不存在：{task_id}")


def create_task(frame: Frame, store: TaskStore):
    req = frame.decode(message("CreateTaskRequest"))
    if req.task_type not in TASK_TYPES:
        return Fail(1, f"不支持的任务类型：{req.task_type}")
    if req.task_type == TASK_TYPE_FACTOR:
        if req.owner_id not in ds.PERSON_FACTORS.values():
            return Fail(1, f"因子不存在：{req.owner_id}")
    elif req.owner_id not in ds.STRATEGIES.values():
        return Fail(1, f"策略不存在：{req.owner_id}")
    task = Task(store.new_id(), req.name, req.task_type, req.owner_id, req.frequency, req.frequency_num,
                req.begin_date, req.end_date, list(req.targets), list(req.account_ids))
    store.tasks[task.id] = task
    return message("TaskRecord")(name=task.name, id=task.id)


def output_log(frame: Frame, store: TaskStore):
    req = frame.decode(message("OutputLogRequest"))
    task = store.tasks.get(req.task_id)
    if task is None:
        return _no_task(req.task_id)
    task.logs.append(req.log)
    return None


def _analysed_task(store: TaskStore, task_id: int, kinds: tuple[int, ...]) -> Task | Fail:
    task = store.tasks.get(task_id)
    if task is None:
        return _no_task(task_id)
    if task.task_type not in kinds:
        return Fail(1, f"任务类型不符：{task_id} 是{TASK_TYPES[task.task_type]}任务")
    return task


def analyze_order(frame: Frame, store: TaskStore):
    req = frame.decode(message("AnalyzeOrderRequest"))
    task = _analysed_task(store, req.task_id, (TASK_TYPE_STRATEGY, TASK_TYPE_REALTRADE))
    if isinstance(task, Fail):
        return task
    task.order_analyses.append(req)
    return None


def analyse_factor(frame: Frame, store: TaskStore):
    req = frame.decode(message("AnalyseFactorRequest"))
    task = _analysed_task(store, req.task_id, (TASK_TYPE_FACTOR,))
    if isinstance(task, Fail):
        return task
    task.factor_analyses.append(req)
    return None


def announce(frame: Frame, store: TaskStore) -> None:
    """A task-id notice: the id field holds the task id; nothing is answered."""
    store.announced.append(_signed64(frame.id))


def handlers(store: TaskStore | None = None) -> dict:
    """{(service, method): handler} of TaskService, and the notice handler of
    the task-id frame under its frame type; store keeps the tasks (a fresh one
    when not given)."""
    store = store if store is not None else TaskStore()
    methods = {
        "CreateTask": create_task,
        "OutputLog": output_log,
        "AnalyzeOrder": analyze_order,
        "AnalyseFactorWithValue": analyse_factor,
    }
    table: dict = {("TaskService", m): (lambda f, h=h: h(f, store)) for m, h in methods.items()}
    table[wire.FRAME_TASK_ID] = lambda f: announce(f, store)
    return table
