"""Records of the link itself: request header, received-message header and
status."""

from hvx_peer.schema import define

_M = define("hvx/link.proto", {
    "RequestHeader": [
        (2, "service", "string"),
        (3, "version", "string"),
        (4, "method", "string"),
    ],
    "ServiceRoute": [
        (2, "route_text_a", "string"),
        (3, "route_text_b", "string"),
    ],
    "ServiceMessage": [
        (1, "route", "ServiceRoute"),
        (2, "header", "RequestHeader"),
        (3, "extra_text", "string"),
        (4, "extra_value_a", "uint64"),
        (5, "extra_value_b", "uint64"),
        (6, "request_id", "uint64"),
        (7, "kind", "int32"),
        (8, "message_name", "string"),
    ],
    "Status": [
        (1, "err_code", "int32"),
        (2, "err_msg", "string"),
    ],
})

RequestHeader = _M["RequestHeader"]
ServiceRoute = _M["ServiceRoute"]
ServiceMessage = _M["ServiceMessage"]
Status = _M["Status"]
