// The error texts that a failed web request reports, kept in one place so that every caller
// (logs, scripts, retry decisions) sees the same wording for the same failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvanta::platform::engine {

inline constexpr std::string_view kWebAbortedText = "Request aborted";

// A transfer that failed below HTTP: a short clear text for the kind of failure, then curl's
// own message, e.g. "Cannot connect to destination host: Failed to connect to ...".
// curlCode is a CURLcode; curlMessage may be empty (curl's generic text is used then).
std::string WebConnectionErrorText(int curlCode, std::string_view curlMessage);

// An HTTP status of 400 or more: the status line as the server sent it, e.g.
// "HTTP/1.1 404 Not Found". A line without a reason phrase (HTTP/2 has none) gets the
// standard phrase for the code; without any line, "HTTP/1.1 <code> <phrase>".
std::string WebHttpErrorText(long status, std::string_view statusLine);

// The standard reason phrase of an HTTP status code, "" for codes it does not know.
std::string_view HttpReasonPhrase(long status);

std::string WebBodyTooLargeText(std::size_t limit);
std::string WebHeadersTooLargeText(std::size_t limit);

}  // namespace corvanta::platform::engine
