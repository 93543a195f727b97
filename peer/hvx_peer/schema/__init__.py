"""Protobuf classes of the peer, built at run time from compact field tables.

No protoc is needed: each table becomes a proto2 FileDescriptorProto in a pool
of our own (package "hvx"), and the official runtime makes the classes. Every
module of this package registers its messages with define(); all of them are
imported when the package is, so message() finds any of them.

A field is (number, name, type) or (number, name, type, "repeated"). The type
is a scalar name (int32, uint64, string, bytes, double, ...) or the name of a
message defined in the same table or an earlier file; references to earlier
files become imports automatically. Repeated scalars are never packed (proto2).
"""

from __future__ import annotations

import importlib
import pkgutil

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory

PACKAGE = "hvx"

_F = descriptor_pb2.FieldDescriptorProto
SCALARS = {
    "double": _F.TYPE_DOUBLE, "float": _F.TYPE_FLOAT,
    "int32": _F.TYPE_INT32, "int64": _F.TYPE_INT64,
    "uint32": _F.TYPE_UINT32, "uint64": _F.TYPE_UINT64,
    "sint32": _F.TYPE_SINT32, "sint64": _F.TYPE_SINT64,
    "fixed32": _F.TYPE_FIXED32, "fixed64": _F.TYPE_FIXED64,
    "sfixed32": _F.TYPE_SFIXED32, "sfixed64": _F.TYPE_SFIXED64,
    "bool": _F.TYPE_BOOL, "string": _F.TYPE_STRING, "bytes": _F.TYPE_BYTES,
}
LABELS = {"optional": _F.LABEL_OPTIONAL, "repeated": _F.LABEL_REPEATED}

POOL = descriptor_pool.DescriptorPool()
_FILE_OF: dict[str, str] = {}  # message name -> file that defines it
_CLASSES: dict[str, type] = {}


def define(file_name: str, table: dict[str, list[tuple]]) -> dict[str, type]:
    """Registers the messages of table as one file; returns {name: class}."""
    fdp = descriptor_pb2.FileDescriptorProto(name=file_name, package=PACKAGE, syntax="proto2")
    deps: set[str] = set()
    for msg_name, fields in table.items():
        if msg_name in _FILE_OF:
            raise ValueError(f"message {msg_name} is already defined in {_FILE_OF[msg_name]}")
        msg = fdp.message_type.add(name=msg_name)
        for spec in fields:
            number, name, type_name, *rest = spec
            label = rest[0] if rest else "optional"
            field = msg.field.add(name=name, number=number, label=LABELS[label])
            if type_name in SCALARS:
                field.type = SCALARS[type_name]
            else:
                field.type = _F.TYPE_MESSAGE
                field.type_name = f".{PACKAGE}.{type_name}"
                if type_name not in table:
                    if type_name not in _FILE_OF:
                        raise ValueError(f"{msg_name}.{name}: unknown type {type_name}")
                    deps.add(_FILE_OF[type_name])
    fdp.dependency.extend(sorted(deps))
    POOL.Add(fdp)
    classes = {}
    for msg_name in table:
        cls = message_factory.GetMessageClass(POOL.FindMessageTypeByName(f"{PACKAGE}.{msg_name}"))
        classes[msg_name] = cls
        _FILE_OF[msg_name] = file_name
        _CLASSES[msg_name] = cls
    return classes


def message(name: str) -> type:
    """The class of a registered message, by its name."""
    try:
        return _CLASSES[name]
    except KeyError:
        raise KeyError(f"no message {name!r} is defined") from None


def names() -> list[str]:
    """Names of all registered messages."""
    return sorted(_CLASSES)


def _load_all() -> None:
    for info in sorted(pkgutil.iter_modules(__path__), key=lambda m: m.name):
        if not info.name.startswith("_"):
            importlib.import_module(f"{__name__}.{info.name}")


_load_all()
