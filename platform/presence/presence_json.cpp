/*
 * Turns activities, subscriptions and answers into JSON text, and the peer's JSON into plain
 * structs. Each builder writes one object into its own buffer through the shared write helpers,
 * which clean strings and leave out empty fields. The two parse functions first demand a JSON
 * object, then look members up through helpers that give an empty value instead of failing, so a
 * message with missing parts still yields a result. Nothing is kept between calls; the caller
 * supplies the nonce and does the sending.
 */
#include "platform/presence/presence_json.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/presence/utf8_text.h"

namespace presence_ipc {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The outgoing strings that are not fixed in the code pass through here, which is what keeps the
// length limit. Write new text fields through it too, not with writer.String directly.
void write_string(JsonWriter& writer, std::string_view text)
{
    const std::string clean = valid_utf8(text, text_field_bytes);
    writer.String(clean.data(), static_cast<rapidjson::SizeType>(clean.size()));
}

// The nonce goes out as a string, not a number: 7 becomes "nonce":"7".
void write_nonce(JsonWriter& writer, std::uint64_t nonce)
{
    writer.Key("nonce");
    write_string(writer, std::to_string(nonce));
}

// Key and value are left out together; a key without a value would be broken JSON.
void write_optional_string(JsonWriter& writer, const char* key, const std::string& text)
{
    if (!text.empty()) {
        writer.Key(key);
        write_string(writer, text);
    }
}

std::string finish(const rapidjson::StringBuffer& buffer) { return {buffer.GetString(), buffer.GetSize()}; }

// With only the state "In menu", a party size of 1 and a maximum of 4, this writes {"state":"In
// menu","party":{"size":[1,4]}}.
void write_activity(JsonWriter& writer, const Activity& activity)
{
    writer.StartObject();
    write_optional_string(writer, "state", activity.state);
    write_optional_string(writer, "details", activity.details);
    if (activity.start_timestamp != 0 || activity.end_timestamp != 0) {
        writer.Key("timestamps");
        writer.StartObject();
        if (activity.start_timestamp != 0) {
            writer.Key("start");
            writer.Int64(activity.start_timestamp);
        }
        if (activity.end_timestamp != 0) {
            writer.Key("end");
            writer.Int64(activity.end_timestamp);
        }
        writer.EndObject();
    }
    // The condition repeats the fields written inside the group. A new asset must be added in both
    // places, or it is dropped when it is the only one set.
    if (!activity.large_image_key.empty() || !activity.large_image_text.empty() || !activity.small_image_key.empty() ||
        !activity.small_image_text.empty()) {
        writer.Key("assets");
        writer.StartObject();
        write_optional_string(writer, "large_image", activity.large_image_key);
        write_optional_string(writer, "large_text", activity.large_image_text);
        write_optional_string(writer, "small_image", activity.small_image_key);
        write_optional_string(writer, "small_text", activity.small_image_text);
        writer.EndObject();
    }
    // Negative counts are treated as zero, so -1 of 4 is sent as [0,4] and -1 of -1 sends no size
    // at all.
    const int party_size = activity.party_size > 0 ? activity.party_size : 0;
    const int party_max = activity.party_max > 0 ? activity.party_max : 0;
    if (!activity.party_id.empty() || party_size != 0 || party_max != 0) {
        writer.Key("party");
        writer.StartObject();
        write_optional_string(writer, "id", activity.party_id);
        // Size and maximum share one array and are told apart by position, so both are written as
        // soon as either is set.
        if (party_size != 0 || party_max != 0) {
            writer.Key("size");
            writer.StartArray();
            writer.Int(party_size);
            writer.Int(party_max);
            writer.EndArray();
        }
        writer.EndObject();
    }
    if (!activity.match_secret.empty() || !activity.join_secret.empty() || !activity.spectate_secret.empty()) {
        writer.Key("secrets");
        writer.StartObject();
        write_optional_string(writer, "match", activity.match_secret);
        write_optional_string(writer, "join", activity.join_secret);
        write_optional_string(writer, "spectate", activity.spectate_secret);
        writer.EndObject();
    }
    if (activity.instance) {
        writer.Key("instance");
        writer.Bool(true);
    }
    writer.EndObject();
}

// Reading: missing members and members of the wrong type read as empty.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name)
{
    // FindMember may only be called on an object; this check lets callers pass a null value or a
    // value of another type. The pointer returned belongs to the document and ends with it.
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

std::string text_of(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* value = member(object, name);
    if (value == nullptr) {
        return {};
    }
    if (value->IsString()) {
        // The length is passed along, so a string with an escaped zero character inside is not cut
        // short there.
        return valid_utf8(std::string_view(value->GetString(), value->GetStringLength()), peer_text_bytes);
    }
    // Ids are strings on the wire; a number is taken as its digits.
    if (value->IsUint64()) {
        return std::to_string(value->GetUint64());
    }
    return {};
}

// Gives 0 for a missing member, for text and for a number outside the range of int: 3000000000
// reads as 0.
int int_of(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* value = member(object, name);
    return value != nullptr && value->IsInt() ? value->GetInt() : 0;
}

UserInfo user_of(const rapidjson::Value& data)
{
    // A null value standing in for a missing user, so that all four texts come out empty without a
    // special case.
    static const rapidjson::Value none;
    const rapidjson::Value* user = member(data, "user");
    const rapidjson::Value& from = user != nullptr ? *user : none;
    return {text_of(from, "id"), text_of(from, "username"), text_of(from, "discriminator"), text_of(from, "avatar")};
}

bool parse_object(std::string_view payload, rapidjson::Document& document)
{
    // Iterative, so a payload of nothing but brackets cannot run the worker's stack out.
    document.Parse<rapidjson::kParseIterativeFlag>(payload.data(), payload.size());
    // Valid JSON is not enough: an array or a bare number is turned away here too, as is text
    // following the object.
    return !document.HasParseError() && document.IsObject();
}

} // namespace

// For the id "123" the result is {"v":1,"client_id":"123"}.
std::string handshake_message(std::string_view application_id)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("v");
    writer.Int(1);
    writer.Key("client_id");
    write_string(writer, application_id);
    writer.EndObject();
    return finish(buffer);
}

std::string set_activity_message(std::uint64_t nonce, int pid, const Activity* activity)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    write_nonce(writer, nonce);
    writer.Key("cmd");
    writer.String("SET_ACTIVITY");
    writer.Key("args");
    writer.StartObject();
    writer.Key("pid");
    writer.Int(pid);
    // Without an activity the args hold the pid alone, as in
    // {"nonce":"3","cmd":"SET_ACTIVITY","args":{"pid":42}}.
    if (activity != nullptr) {
        writer.Key("activity");
        write_activity(writer, *activity);
    }
    writer.EndObject();
    writer.EndObject();
    return finish(buffer);
}

std::string subscribe_message(std::uint64_t nonce, std::string_view event)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    write_nonce(writer, nonce);
    writer.Key("cmd");
    writer.String("SUBSCRIBE");
    writer.Key("evt");
    write_string(writer, event);
    writer.Key("args");
    // The args object is written even though it is empty.
    writer.StartObject();
    writer.EndObject();
    writer.EndObject();
    return finish(buffer);
}

std::string join_reply_message(std::uint64_t nonce, bool accept, std::string_view user_id)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    write_nonce(writer, nonce);
    writer.Key("cmd");
    writer.String(accept ? "SEND_ACTIVITY_JOIN_INVITE" : "CLOSE_ACTIVITY_JOIN_REQUEST");
    writer.Key("args");
    writer.StartObject();
    writer.Key("user_id");
    write_string(writer, user_id);
    writer.EndObject();
    writer.EndObject();
    return finish(buffer);
}

std::optional<PeerMessage> parse_peer_message(std::string_view payload)
{
    rapidjson::Document document;
    if (!parse_object(payload, document)) {
        return std::nullopt;
    }
    static const rapidjson::Value none;
    const rapidjson::Value* data_member = member(document, "data");
    const rapidjson::Value& data = data_member != nullptr ? *data_member : none;
    const std::string cmd = text_of(document, "cmd");
    const std::string evt = text_of(document, "evt");

    PeerMessage message;
    // Tested before cmd, because the reply to a failed command carries that command's name and not
    // DISPATCH; the other way round it would end up as other.
    if (evt == "ERROR") {
        message.event = PeerEvent::error;
        message.code = int_of(data, "code");
        message.message = text_of(data, "message");
    } else if (cmd != "DISPATCH") {
        message.event = PeerEvent::other;
    } else if (evt == "READY") {
        message.event = PeerEvent::ready;
        message.user = user_of(data);
    } else if (evt == "ACTIVITY_JOIN" || evt == "ACTIVITY_SPECTATE") {
        // text_of would also accept a number, so the type is checked first. Without a string
        // secret the event keeps its default, other, and no handler runs.
        if (const rapidjson::Value* secret = member(data, "secret"); secret != nullptr && secret->IsString()) {
            message.event = evt == "ACTIVITY_JOIN" ? PeerEvent::join : PeerEvent::spectate;
            message.secret = text_of(data, "secret");
        }
    } else if (evt == "ACTIVITY_JOIN_REQUEST") {
        message.user = user_of(data);
        // Without the id the request could not be answered.
        if (!message.user.id.empty()) {
            message.event = PeerEvent::join_request;
        }
    }
    return message;
}

// An object without code or message still gives a result, with 0 and an empty text; the caller can
// then put its own wording in place.
std::optional<CloseReason> parse_close_reason(std::string_view payload)
{
    rapidjson::Document document;
    if (!parse_object(payload, document)) {
        return std::nullopt;
    }
    return CloseReason{int_of(document, "code"), text_of(document, "message")};
}

} // namespace presence_ipc
