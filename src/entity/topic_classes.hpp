// PySubscribeTopicInfo (constructor and four attributes) and PyPublishInfo
// (a name only: no constructor, attributes or methods).
// (Adding a class: see py/record.hpp.)
#pragma once

#include "core/records/topics.hpp"
#include "py/record.hpp"

HALVEX_RECORD_CLASS_SHAPED(records::SubscribeTopicInfo, SUBSCRIBE_TOPIC_INFO_CLASS, "PySubscribeTopicInfo",
                           ::halvex::py::ClassShape::ConstructorOnly, service_id, conn_id, topic, tag)
HALVEX_NAME_ONLY_CLASS(records::PublishInfo, PUBLISH_INFO_CLASS, "PyPublishInfo")
