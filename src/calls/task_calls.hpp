// The calls of the terminal's TaskService: tasks created, task logs written,
// a task's state asked for, and orders or factor values handed in for
// analysis; and the one-way task-id notice. (Adding a call: see
// calls/remote_call.hpp.)
#pragma once

#include <cstdint>
#include <optional>

#include "calls/remote_call.hpp"
#include "core/call_wait.hpp"
#include "core/frame.hpp"
#include "core/pipe_writer.hpp"
#include "messages/task.hpp"

namespace halvex::calls {

namespace m = halvex::messages;

inline constexpr std::string_view TASK_SERVICE = "TaskService";

inline constexpr Call<m::OUTPUT_LOG_REQUEST, STATUS_ONLY> call_output_log{TASK_SERVICE, "OutputLog"};
inline constexpr Call<m::CREATE_TASK_REQUEST, m::TASK_RECORD> call_create_task{TASK_SERVICE, "CreateTask"};
inline constexpr Call<m::QUERY_TASK_STATUS_REQUEST, m::TASK_STATUS> call_query_task_status{TASK_SERVICE,
                                                                                           "QueryTaskStatus"};
inline constexpr Call<m::ANALYZE_ORDER_REQUEST, STATUS_ONLY> call_analyze_order{TASK_SERVICE, "AnalyzeOrder"};
inline constexpr Call<m::ANALYSE_FACTOR_REQUEST, STATUS_ONLY> call_analyse_factor_with_value{
    TASK_SERVICE, "AnalyseFactorWithValue"};

// The task-id notice: the frame header alone, the task id in its id field.
// Nothing answers it; false when the frame did not go out (no pipe, the write
// failed, or the child of a fork). Written with the host let go, as a call
// is, and given up (CallAbandoned) as a call is.
inline bool send_task_id(std::int64_t task_id) {
    std::optional<Frame> frame = new_frame(0, FRAME_TASK_ID, static_cast<std::uint64_t>(task_id));
    return frame.has_value() && write_with_host_let_go(pipe_writer(), std::move(*frame));
}

}  // namespace halvex::calls
