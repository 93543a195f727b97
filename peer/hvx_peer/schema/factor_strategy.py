"""PersonFactorService and StrategyService messages: stored factor values and
the factor or strategy looked up by name."""

from hvx_peer.schema import define

_S = "string"

_M = define("hvx/factor_strategy.proto", {
    "LocalValue": [
        (1, "market", "int32"),  # DomesticExchange
        (2, "code", _S),
        (3, "date", "int32"),
        (4, "value", "double"),
    ],
    "SaveLocalValueRequest": [
        (1, "factor_id", "int32"),
        (2, "local_values", "LocalValue", "repeated"),
    ],
    "GetLocalByNameRequest": [
        (1, "name", _S),
    ],
    "LocalFactor": [
        (1, "id", "int32"),
        (2, "text_2", _S),
        (3, "text_3", _S),
        (4, "value_4", "double"),
        (5, "text_5", _S),
        (6, "text_6", _S),
        (7, "value_7", "double"),
        (8, "value_8", "double"),
        (9, "text_9", _S),
        (10, "text_10", _S),
        (11, "text_11", _S),
    ],
    "LocalStrategy": [(1, "id", "int64")] + [(n, f"text_{n}", _S) for n in range(2, 9)],
})

globals().update(_M)
__all__ = sorted(_M)
