// The topic-subscription records, registered before every other group.
#include "api/groups.hpp"
#include "entity/topic_classes.hpp"

namespace halvex::api {

constinit const py::Entry TOPIC_CLASSES_ENTRIES[] = {&entity::SUBSCRIBE_TOPIC_INFO_CLASS, &entity::PUBLISH_INFO_CLASS};
constinit const py::Group TOPIC_CLASSES_GROUP = TOPIC_CLASSES_ENTRIES;

}  // namespace halvex::api
