// Building the server's replies with the one JSON writer, in the form other programs read (U+FFFD for
// bytes outside UTF-8, which strict JSON readers would refuse as lone surrogates).
#include "mcp/MCPReplies.h"

#include "mirelo/core/Json.h"

namespace mirelo::automation::mcp {

std::string resultEnvelope(const MCPRequestID& id, std::string_view resultJson) {
    json::Writer w = json::Writer::forOtherPrograms();
    w.beginObject().key("jsonrpc").string("2.0").key("id");
    id.encode(w);
    w.key("result").raw(resultJson).endObject();
    return w.take();
}

std::string errorEnvelope(const std::optional<MCPRequestID>& id, int code, std::string_view message) {
    json::Writer w = json::Writer::forOtherPrograms();
    w.beginObject().key("jsonrpc").string("2.0").key("id");
    if (id) id->encode(w);
    else w.null();
    w.key("error").beginObject().key("code").integer(code).key("message").string(message).endObject();
    w.endObject();
    return w.take();
}

std::string toolResult(const std::string& recordJson) {
    // Read back first, so that only a record that is valid JSON goes out as structured content.
    (void)json::parse(recordJson);
    json::Writer w = json::Writer::forOtherPrograms();
    w.beginObject().key("content").beginArray();
    w.beginObject().key("type").string("text").key("text").string(recordJson).endObject();
    w.endArray();
    w.key("structuredContent").raw(recordJson).endObject();
    return w.take();
}

std::string toolIssue(const AutomationIssue& issue) {
    json::Writer w = json::Writer::forOtherPrograms();
    w.beginObject().key("isError").boolean(true).key("content").beginArray();
    w.beginObject().key("type").string("text").key("text").string(issue.code() + ": " + issue.message()).endObject();
    w.endArray().endObject();
    return w.take();
}

}  // namespace mirelo::automation::mcp
