// PySubscribeTopicInfo and PyPublishInfo.
#include "py/hooks.hpp"

namespace halvex::py {

int add_subscribe_topic_info_class(PyObject*) { return 0; }
int add_publish_info_class(PyObject*) { return 0; }

}  // namespace halvex::py
