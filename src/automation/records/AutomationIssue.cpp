// The stored form of an automation issue.
#include "mirelo/automation/AutomationIssue.h"

namespace mirelo::automation {

void AutomationIssue::encode(json::Writer& writer) const {
    writer.beginObject();
    writer.key("code").string(code_);
    writer.key("message").string(message_);
    writer.endObject();
}

}  // namespace mirelo::automation
