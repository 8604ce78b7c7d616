// Corvanta.WebRequest: HTTP requests stepped by the frame loop, with the
// Corvanta.WebRequestResult enumeration. Scripts create one, Send() it and wait with
// coroutine.waitFor(request); a request stays alive while Lua holds it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/web/WebRequest.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::WebForm;
using engine::WebRequest;
using engine::WebRequestResult;

// Exposes HTTP requests to Lua. Static functions build a request from a URL and, for posts, a
// body; the script may then set headers and a timeout, calls Send, and reads the result, response
// code and body from the same object once it is done. All request state lives in the engine
// object, and nothing is kept here.
void RegisterLua_WebRequest(LuaModule& m) {
    std::map<std::string, int> results;
    // Walks the values from 0 to Aborted inclusive and takes each name from the engine, so a new
    // result shows up by itself as long as the enumerators stay contiguous and Aborted stays last.
    for (int r = 0; r <= static_cast<int>(WebRequestResult::Aborted); ++r)
        results[engine::WebRequestResultName(static_cast<WebRequestResult>(r))] = r;
    m.Value("WebRequestResult", results);

    // Completion is published twice from one function, as the method IsDone and the property
    // isDone; keep the two in step.
    m.Class<WebRequest>("WebRequest")
        .Static("Get", [](std::string url) { return WebRequest::Get(std::move(url)); })
        .Static("Head", [](std::string url) { return WebRequest::Head(std::move(url)); })
        // A form of text fields, name -> value.
        .Static("Post",
                [](std::string url, const std::map<std::string, std::string>& fields) {
                    WebForm form;
                    // A std::map iterates in key order, so fields are added sorted by name and not
                    // as the script wrote them: {b = "1", a = "2"} adds a, then b.
                    for (const auto& [name, value] : fields) form.AddField(name, value);
                    return WebRequest::Post(std::move(url), std::move(form));
                })
        .Static("PostBytes",
                [](std::string url, std::vector<std::uint8_t> bytes, std::string contentType) {
                    return WebRequest::PostBytes(std::move(url), std::move(bytes),
                                                 std::move(contentType));
                })
        .Static("EscapeUrl", &WebRequest::EscapeUrl)
        .Method("SetRequestHeader", &WebRequest::SetRequestHeader)
        .Method("GetRequestHeader", &WebRequest::GetRequestHeader)
        .Property("timeout", &WebRequest::Timeout, &WebRequest::SetTimeout)
        .Method("Send", &WebRequest::Send)
        .Method("Abort", &WebRequest::Abort)
        .Method("IsDone", &WebRequest::IsDone)
        .Property("isDone", &WebRequest::IsDone)
        .Property("url", &WebRequest::Url)
        .Property("method", &WebRequest::Method)
        .Property("result", [](const WebRequest& r) { return static_cast<int>(r.Result()); })
        .Property("succeeded", &WebRequest::Succeeded)
        .Property("responseCode", &WebRequest::ResponseCode)
        .Property("error", &WebRequest::Error)
        .Property("downloadedBytes", &WebRequest::DownloadedBytes)
        .Property("downloadProgress", &WebRequest::DownloadProgress)
        .Property("uploadProgress", &WebRequest::UploadProgress)
        .Method("GetResponseHeader", &WebRequest::GetResponseHeader)
        .Property("text", &WebRequest::Text)
        .Property("bytes", &WebRequest::Body);
}

}  // namespace corvanta::platform::lua::engine_wrap
