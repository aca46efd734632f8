// The stored form of an automation issue.
#include "mirelo/automation/AutomationIssue.h"

namespace mirelo::automation {

void AutomationIssue::encode(json::Writer& writer) const {
    writer.beginObject();
    writer.key("code").string(code());
    writer.key("message").string(message());
    writer.endObject();
}

}  // namespace mirelo::automation
