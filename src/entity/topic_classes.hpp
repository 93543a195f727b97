// PySubscribeTopicInfo and PyPublishInfo.
#pragma once

#include "core/records/topics.hpp"
#include "py/record.hpp"

HALVEX_RECORD_CLASS(records::SubscribeTopicInfo, SUBSCRIBE_TOPIC_INFO_CLASS)
HALVEX_RECORD_CLASS(records::PublishInfo, PUBLISH_INFO_CLASS)
