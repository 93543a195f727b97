// PySubscribeTopicInfo (constructor and four attributes) and PyPublishInfo
// (a name only: no constructor, attributes or methods).
#include "entity/topic_classes.hpp"

#include "py/hooks.hpp"

namespace halvex::entity {

namespace {

#define F(member) HALVEX_FIELD(records::SubscribeTopicInfo, member)
constexpr py::Field SUBSCRIBE_TOPIC_INFO_FIELDS[] = {F(service_id), F(conn_id), F(topic), F(tag)};
#undef F

}  // namespace

HALVEX_DEFINE_CLASS(records::SubscribeTopicInfo, SUBSCRIBE_TOPIC_INFO_CLASS, "PySubscribeTopicInfo",
                    SUBSCRIBE_TOPIC_INFO_FIELDS, py::ClassShape::ConstructorOnly);
HALVEX_DEFINE_CLASS(records::PublishInfo, PUBLISH_INFO_CLASS, "PyPublishInfo", std::span<const py::Field>{},
                    py::ClassShape::Bare);

}  // namespace halvex::entity

namespace halvex::py {

int add_subscribe_topic_info_class(PyObject* module) { return add_class(module, entity::SUBSCRIBE_TOPIC_INFO_CLASS); }
int add_publish_info_class(PyObject* module) { return add_class(module, entity::PUBLISH_INFO_CLASS); }

}  // namespace halvex::py
