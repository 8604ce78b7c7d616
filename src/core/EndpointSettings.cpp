/*
 * Turns a JSON settings text into finished endpoint URLs, so the getters only have to pick a
 * stored string. Parse reads the update endpoints first, then the SDK hosts, then the uploads and
 * payment callbacks that build on those hosts, and last the translation section. Small helpers
 * fetch one checked value each and throw SettingsError naming its place in the JSON; Parse catches
 * this and answers nothing, so a half-filled object never gets out. LoadFile passes a file's text
 * to Parse, and Embedded parses the built-in text once, which also supplies the translation
 * addresses to texts without that section.
 */
#include "core/EndpointSettings.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/engine/system/Log.h"

namespace corvanta {
namespace {

using nlohmann::json;

// Does not leave Parse, which catches it as std::exception together with the JSON library's own
// errors, so both reach the caller as text in `error`.
struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Test update labels and the release label whose folder (+ "_test") they use. U16 is a test
// folder of its own and is configured like a release label.
constexpr std::array<std::pair<int, int>, 10> kTestOf = {
    {{1, 19}, {3, 2}, {5, 4}, {7, 6}, {9, 8}, {11, 10}, {13, 12}, {15, 14}, {18, 17}, {21, 20}}};

// Answers the release label of a test label, or 0 for other labels; 0 is free as a marker because
// labels start at 1. For example 7 gives 6, while 6 and 16 give 0.
int ReleaseOf(int label) {
    for (auto [test, release] : kTestOf)
        if (test == label) return release;
    return 0;
}

// The reference points into the parsed document, so it is valid only as long as `root` in Parse.
// `where` is the path of the enclosing object and serves only the error text.
const json& Member(const json& object, const std::string& key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) throw SettingsError(where + ": \"" + key + "\" is missing");
    return *it;
}

const json& Object(const json& object, const std::string& key, const std::string& where) {
    const json& value = Member(object, key, where);
    if (!value.is_object()) throw SettingsError(where + "." + key + " must be an object");
    return value;
}

std::string Text(const json& object, const std::string& key, const std::string& where) {
    const json& value = Member(object, key, where);
    if (!value.is_string()) throw SettingsError(where + "." + key + " must be a string");
    return value.get<std::string>();
}

// An absolute http(s) URL without query or fragment; trailing slashes are dropped so paths can
// be appended.
std::string BaseUrl(const json& object, const std::string& key, const std::string& where) {
    std::string url = Text(object, key, where);
    const std::string_view view(url);
    // The scheme's length serves both as the validity flag and as the floor for trimming slashes:
    // 8 or 7, or 0 for anything else, including a scheme in capitals.
    const std::size_t scheme = view.starts_with("https://")  ? 8
                               : view.starts_with("http://") ? 7
                                                             : 0;
    bool ok = scheme != 0;
    // Without the cast, bytes above 127 would be negative where char is signed and would be
    // refused along with spaces and control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#' || c == '\\') ok = false;
    while (url.size() > scheme && url.back() == '/') url.pop_back();
    // Trimming stops at the scheme, so a value of only a scheme and slashes ends at exactly that
    // length and is refused. The text is read again to show it untrimmed in the message.
    if (!ok || url.size() <= scheme)
        throw SettingsError(where + "." + key + " must be an http(s) URL without query: \"" +
                            Text(object, key, where) + "\"");
    return url;
}

// A folder or handler name: one path segment of plain characters.
std::string Name(const json& object, const std::string& key, const std::string& where) {
    std::string name = Text(object, key, where);
    // The name becomes part of a URL path, where a slash or a dot segment would change the shape
    // of the path.
    bool ok = !name.empty() && name != "." && name != "..";
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain) ok = false;
    }
    if (!ok)
        throw SettingsError(where + "." + key +
                            " must be a plain name (letters, digits, _ - .): \"" + name + "\"");
    return name;
}

// Adding a char to a std::string joins text, so 'U' and 7 give "U7".
std::string Label(char kind, int n) {
    return kind + std::to_string(n);
}

}  // namespace

std::optional<EndpointSettings> EndpointSettings::Parse(std::string_view text, std::string* error) {
    try {
        const json root = json::parse(text);
        if (!root.is_object()) throw SettingsError("the settings must be a JSON object");
        EndpointSettings s;

        // Update endpoints: CDN base + "/" + folder + "/update".
        const json& cdn = Object(root, "cdn", "settings");
        const json& update = Object(root, "update", "settings");
        // Resolves an entry's `cdn` name to a base URL. Checking the name here makes the error
        // point at the entry that uses it rather than at the cdn section.
        auto cdnBase = [&](const json& entry, const std::string& where) {
            const std::string name = Text(entry, "cdn", where);
            if (!cdn.contains(name))
                throw SettingsError(where + ".cdn names no entry of cdn: \"" + name + "\"");
            return BaseUrl(cdn, name, "cdn");
        };
        for (int n = 1; n <= kUpdateCount; ++n) {
            const std::string label = Label('U', n);
            const std::string where = "update." + label;
            const json& entry = Object(update, label, "update");
            // A test label takes its CDN and folder from the release entry; its own entry only has
            // to exist and name that release. U3 must say "U2", and if U2's folder is "x", the URL
            // of U3 ends in "/x_test/update".
            if (const int release = ReleaseOf(n)) {
                const std::string expected = Label('U', release);
                if (Text(entry, "testOf", where) != expected)
                    throw SettingsError(where + ".testOf must be \"" + expected + "\"");
                const std::string releaseWhere = "update." + expected;
                const json& releaseEntry = Object(update, expected, "update");
                s.update_[n] = cdnBase(releaseEntry, releaseWhere) + "/" +
                               Name(releaseEntry, "folder", releaseWhere) + "_test/update";
            } else {
                s.update_[n] =
                    cdnBase(entry, where) + "/" + Name(entry, "folder", where) + "/update";
            }
        }

        // SDK back ends: S2 and S3 are bare host roots, the others serve "/backstage/sdk".
        const json& sdk = Object(root, "sdk", "settings");
        // Keeps the hosts without the path added below, because uploads and payment callbacks put
        // their own paths on them. The extra element lets a label index the array directly.
        std::array<std::string, kSdkCount + 1> sdkHost;
        for (int n = 1; n <= kSdkCount; ++n) {
            sdkHost[n] = BaseUrl(sdk, Label('S', n), "sdk");
            s.sdk_[n] = (n == 2 || n == 3) ? sdkHost[n] : sdkHost[n] + "/backstage/sdk";
        }

        // Uploads.
        const json& upload = Object(root, "upload", "settings");
        auto edition = [&](int n) {
            return Name(Object(upload, Label('L', n), "upload"), "edition",
                        "upload." + Label('L', n));
        };
        s.upload_[1] = sdkHost[2] + "/file/add/localTest.ashx";
        s.upload_[2] = sdkHost[3] + "/file/add/localTest.ashx";
        s.upload_[3] = sdkHost[3] + "/file/add/" +
                       Name(Object(upload, "L3", "upload"), "handler", "upload.L3") + ".ashx";
        // The S4 URL already ends in "/backstage/sdk", whereas L5 names a host of its own and has
        // that path added here.
        s.upload_[4] = s.sdk_[4] + "/file/add/" + edition(4);
        const json& l5 = Object(upload, "L5", "upload");
        s.upload_[5] = BaseUrl(l5, "host", "upload.L5") + "/backstage/sdk/file/add/" + edition(5);
        // Pairs of upload label and the SDK label it is served from. L7 and L8 share S8, and L11
        // goes to S1, but each still reads its own edition.
        constexpr std::array<std::pair<int, int>, 6> kUploadOnSdk = {
            {{6, 7}, {7, 8}, {8, 8}, {9, 9}, {10, 10}, {11, 1}}};
        for (auto [l, sLabel] : kUploadOnSdk)
            s.upload_[l] = s.sdk_[sLabel] + "/file/add/" + edition(l);

        // Payment callbacks: edition 3 on S2's host, edition 5 on S3's.
        const json& payment = Object(root, "payment", "settings");
        // Slot 0 is Google and slot 1 the App Store; Payment() indexes by the same order.
        auto pay = [&](const char* key, const std::string& host, std::array<std::string, 2>& out) {
            const json& entry = Object(payment, key, "payment");
            const std::string where = std::string("payment.") + key;
            out[0] = host + "/pay/google/" + Name(entry, "google", where) + ".ashx";
            out[1] = host + "/pay/appstore/" + Name(entry, "appstore", where) + ".ashx";
        };
        pay("E03", sdkHost[2], s.payment3_);
        pay("E05", sdkHost[3], s.payment5_);

        // Translation: optional as a whole, so settings files written before it still serve;
        // without it the built-in addresses stay (the built-in file itself always has it).
        if (root.contains("translation")) {
            const json& t = Object(root, "translation", "settings");
            s.translation_.page = BaseUrl(t, "page", "translation");
            s.translation_.web = BaseUrl(t, "web", "translation");
            s.translation_.publicBase = BaseUrl(t, "public", "translation");
            s.translation_.keyed = BaseUrl(t, "keyed", "translation");
            // A missing key leaves the keyed interface off, but a key that is not a string fails
            // the whole parse.
            s.translation_.apiKey = t.contains("apiKey") ? Text(t, "apiKey", "translation") : "";
        } else if (text.data() != EmbeddedEndpointsJson()) {
            // The condition above recognises the built-in text by its address, not its content.
            // Without that test, parsing a built-in text that lacks the section would enter
            // Embedded() again while its static is still being initialised, which the language
            // does not allow.
            s.translation_ = Embedded().translation_;
        }
        return s;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<EndpointSettings> EndpointSettings::LoadFile(const std::string& path,
                                                           std::string* error) {
    // Binary mode hands the parser the file's bytes unchanged. An empty file opens normally and
    // then fails in Parse as invalid JSON.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

const EndpointSettings& EndpointSettings::Embedded() {
    // Built on the first call and kept for the process; other threads calling meanwhile wait until
    // it is ready.
    static const EndpointSettings embedded = [] {
        std::string error;
        if (auto parsed = Parse(EmbeddedEndpointsJson(), &error)) return *parsed;
        // Only a broken build gets here; every endpoint then answers "".
        platform::engine::Log::Error("built-in endpoint settings are invalid: " + error);
        return EndpointSettings{};
    }();
    return embedded;
}

namespace {
// The getters answer by reference, so the empty answer needs an object that outlives the call.
const std::string kNone;
}

const std::string& EndpointSettings::Update(int label) const {
    // Label 0 is refused too, although the array has an element 0.
    return label >= 1 && label <= kUpdateCount ? update_[label] : kNone;
}

const std::string& EndpointSettings::Sdk(int label) const {
    return label >= 1 && label <= kSdkCount ? sdk_[label] : kNone;
}

const std::string& EndpointSettings::Upload(int label) const {
    return label >= 1 && label <= kUploadCount ? upload_[label] : kNone;
}

const std::string& EndpointSettings::Payment(int edition, PaymentStore store) const {
    const int i = store == PaymentStore::Google ? 0 : 1;
    if (edition == 3) return payment3_[i];
    if (edition == 5) return payment5_[i];
    return kNone;
}

}  // namespace corvanta
