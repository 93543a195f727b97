"""The payload of the subscription frames (6002, 6004, 6005), sent alone
without a request header."""

from hvx_peer.schema import define

_M = define("hvx/topic.proto", {
    "SubscribeTopicInfo": [
        (1, "conn_id", "uint64"),
        (2, "service_id", "uint64"),
        (3, "topic", "string"),
        (4, "tag", "string", "repeated"),
    ],
})

globals().update(_M)
__all__ = sorted(_M)
