/*
 * Turns the ways a web request can fail into the texts it reports. Failures below HTTP start from
 * a curl code and end with curl's own message or its generic text. HTTP failures start from the
 * server's status line, completed with a standard phrase where the line has none. The functions
 * keep no state.
 */
#include "platform/engine/web/WebErrors.h"

#include <curl/curl.h>

namespace corvanta::platform::engine {
namespace {

// Returns views of string literals, so the result stays valid for the life of the program.
std::string_view ConnectionKindText(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return "Cannot connect to destination host";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Cannot resolve destination host";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "Cannot resolve proxy";
        case CURLE_OPERATION_TIMEDOUT:
            return "Request timeout";
        case CURLE_URL_MALFORMAT:
            return "Malformed URL";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "Unsupported protocol";
        case CURLE_TOO_MANY_REDIRECTS:
            return "Redirect limit exceeded";
        case CURLE_SEND_ERROR:
            return "Failed to send data";
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return "Failed to receive data";
        case CURLE_GOT_NOTHING:
            return "Received no data";
        case CURLE_FILE_COULDNT_READ_FILE:
            return "Cannot read file";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return "Unable to complete SSL connection";
        case CURLE_OUT_OF_MEMORY:
            return "Out of memory";
        // curl reports this when a write callback takes fewer bytes than it was given.
        // WebRequest::OnTransferDone tests its size flags first, so a response over a limit gets
        // the limit text instead.
        case CURLE_WRITE_ERROR:
            return "Failed to store received data";
        // CURLE_FAILED_INIT, used for requests that could not be started, lands here and reads
        // "Network error: Failed initialization" when curl left no message.
        default:
            return "Network error";
    }
}

}  // namespace

std::string WebConnectionErrorText(int curlCode, std::string_view curlMessage) {
    const auto code = static_cast<CURLcode>(curlCode);
    std::string text(ConnectionKindText(code));
    text += ": ";
    if (curlMessage.empty()) {
        text += curl_easy_strerror(code);
    } else {
        text += curlMessage;
    }
    return text;
}

std::string_view HttpReasonPhrase(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        // The empty view tells WebHttpErrorText to add nothing, not even a blank: 418 has no
        // entry, so "HTTP/2 418" stays as it is.
        default:
            return "";
    }
}

std::string WebHttpErrorText(long status, std::string_view statusLine) {
    // A line such as "HTTP/2 404 " ends in a blank with no phrase behind it. Left in place, that
    // blank would count as the second one below and the phrase would not be added.
    while (!statusLine.empty() && (statusLine.back() == ' ' || statusLine.back() == '\t')) {
        statusLine.remove_suffix(1);
    }
    std::string text;
    if (statusLine.empty()) {
        text = "HTTP/1.1 " + std::to_string(status);
    } else {
        text = std::string(statusLine);
        // "HTTP/x code reason": a reason phrase follows the second blank.
        const auto first = statusLine.find(' ');
        // "HTTP/1.1 404 Not Found" has blanks at 8 and 12 and is returned unchanged. "HTTP/2 404"
        // has only the one at 6, so it falls through and becomes "HTTP/2 404 Not Found".
        if (first != std::string_view::npos &&
            statusLine.find(' ', first + 1) != std::string_view::npos) {
            return text;
        }
    }
    const std::string_view phrase = HttpReasonPhrase(status);
    if (!phrase.empty()) {
        text += ' ';
        text += phrase;
    }
    return text;
}

// Names the limit and not the body's size, which is unknown because the transfer stops at the
// first chunk that goes over.
std::string WebBodyTooLargeText(std::size_t limit) {
    return "Response body exceeds the limit of " + std::to_string(limit) + " bytes";
}

std::string WebHeadersTooLargeText(std::size_t limit) {
    return "Response headers exceed the limit of " + std::to_string(limit) + " bytes";
}

}  // namespace corvanta::platform::engine
