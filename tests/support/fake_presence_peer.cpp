/*
 * Plays the listening end of a local chat socket on the calling thread: it binds a Unix socket,
 * accepts a client, cuts the incoming byte stream into frames and writes replies. Incoming bytes
 * go from fill() into one shared buffer, take_buffered_frame() cuts frames off its front, and
 * next_frame() and wait_for_command() repeat this until a deadline. Outgoing messages are built as
 * JSON, get their header in frame_bytes() and leave through send_raw(). A client has to be
 * accepted before frames can be read or sent, and accepting another one discards the old
 * connection together with its unread bytes.
 */
#include "support/fake_presence_peer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>

namespace {

// Two 32-bit numbers, lowest byte first: the opcode at byte 0 and the payload's length at byte 4.
constexpr std::size_t header_bytes = 8;
// The client never sends more; anything longer means the stream is out of step.
constexpr std::uint32_t longest_frame = 64 * 1024;

// Works from the highest byte down, so the result does not depend on the host's byte order: 2C 01
// 00 00 gives 0x012C, which is 300.
std::uint32_t read_u32(const char* bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed and set
        // all the higher bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// The reverse of read_u32(): 300 goes out as 2C 01 00 00.
void append_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Rounds up, so 0.4 ms left becomes a 1 ms poll instead of a busy loop of zero waits. A deadline
// already past gives 0, because poll() takes a negative timeout as "wait forever".
int milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void write_string(JsonWriter& writer, std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void write_user(JsonWriter& writer, const FakePresenceUser& user)
{
    writer.StartObject();
    writer.Key("id");
    write_string(writer, user.id);
    writer.Key("username");
    write_string(writer, user.username);
    writer.Key("discriminator");
    write_string(writer, user.discriminator);
    writer.Key("avatar");
    write_string(writer, user.avatar);
    writer.EndObject();
}

// {"cmd":"DISPATCH","evt":evt,"data":<what write_data writes>,"nonce":null}
template <typename WriteData> std::string dispatch(std::string_view evt, WriteData write_data)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("cmd");
    writer.String("DISPATCH");
    writer.Key("evt");
    write_string(writer, evt);
    writer.Key("data");
    // write_data has to write exactly one JSON value here, or the keys and values after it fall
    // out of step.
    write_data(writer);
    writer.Key("nonce");
    writer.Null();
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// The result points into the frame's document and lives only as long as that does. A frame without
// a document gives null, just like a missing member.
const rapidjson::Value* find(const ReceivedFrame& frame, const char* pointer)
{
    return frame.json ? rapidjson::Pointer(pointer).Get(*frame.json) : nullptr;
}

} // namespace

bool ReceivedFrame::is_json_object() const { return json && json->IsObject(); }

// A member whose value is JSON null counts as present.
bool ReceivedFrame::has(const char* pointer) const { return find(*this, pointer) != nullptr; }

std::optional<std::string> ReceivedFrame::string_at(const char* pointer) const
{
    const rapidjson::Value* value = find(*this, pointer);
    if (value == nullptr || !value->IsString()) {
        return std::nullopt;
    }
    return std::string(value->GetString(), value->GetStringLength());
}

std::optional<std::int64_t> ReceivedFrame::int_at(const char* pointer) const
{
    const rapidjson::Value* value = find(*this, pointer);
    if (value == nullptr || !value->IsInt64()) {
        return std::nullopt;
    }
    return value->GetInt64();
}

std::optional<bool> ReceivedFrame::bool_at(const char* pointer) const
{
    const rapidjson::Value* value = find(*this, pointer);
    if (value == nullptr || !value->IsBool()) {
        return std::nullopt;
    }
    return value->GetBool();
}

std::size_t ReceivedFrame::member_count(const char* pointer) const
{
    const rapidjson::Value* value = find(*this, pointer);
    return value != nullptr && value->IsObject() ? value->MemberCount() : 0;
}

// Frames without a "cmd", such as a handshake, yield an empty string and so match no named command
// in wait_for_command().
std::string ReceivedFrame::command() const { return string_at("/cmd").value_or(""); }

// The folder is made before the environment is touched, so when that fails the exception leaves
// XDG_RUNTIME_DIR as it was.
PresenceSocketDir::PresenceSocketDir()
{
    // Short, so the socket path fits a sockaddr_un.
    std::string pattern = (std::filesystem::temp_directory_path() / "zyndra-presence-XXXXXX").string();
    if (pattern.size() > 60) {
        pattern = "/tmp/zyndra-presence-XXXXXX";
    }
    // mkdtemp() replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    dir = pattern;
    // The old value is copied into a string because setenv() may invalidate the pointer from
    // getenv().
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        saved = old;
    }
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

PresenceSocketDir::~PresenceSocketDir()
{
    // A variable that was not set before is removed again, since an empty one is not the same as
    // none.
    if (saved) {
        setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    // With an error code remove_all() reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// dir is declared before path and both sockets, so it exists when path is built from it and its
// folder is removed last.
FakePresencePeer::FakePresencePeer() : path(dir.path() / "discord-ipc-0")
{
    listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // A name of exactly the array's size is refused too, because the copy below includes the
    // terminating null.
    if (name.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("socket path too long: " + name);
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    // Once listen() succeeds the kernel queues connections, so a client on this same thread can
    // connect before accept() is called.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener.get(), 8) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind/listen " + name);
    }
}

FakePresencePeer::~FakePresencePeer() = default;

bool FakePresencePeer::accept(std::chrono::milliseconds timeout)
{
    pollfd watched{listener.get(), POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    presence_ipc::UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!accepted) {
        return false;
    }
    // The old connection, its bytes and its handshake go only now that the new one is in hand; the
    // early returns above leave them untouched.
    drop();
    hello.reset();
    connection = std::move(accepted);
    return true;
}

// The timeout applies to each of the two waits, so the call can take up to twice as long.
bool FakePresencePeer::accept_and_ready(const FakePresenceUser& user, std::chrono::milliseconds timeout)
{
    if (!accept(timeout)) {
        return false;
    }
    std::optional<ReceivedFrame> first = next_frame(timeout);
    if (!first || first->opcode != 0) {
        return false;
    }
    hello = std::move(first);
    return send_ready(user);
}

// Does at most one poll and one read. True means the connection still stands, not that bytes came,
// so callers loop against their own deadline.
bool FakePresencePeer::fill(std::chrono::steady_clock::time_point deadline)
{
    if (!connected()) {
        return false;
    }
    pollfd watched{connection.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, milliseconds_until(deadline));
    if (ready <= 0) {
        return true; // nothing yet
    }
    char chunk[16 * 1024];
    const ssize_t got = ::recv(connection.get(), chunk, sizeof(chunk), 0);
    // Zero bytes means the client closed its end. Resetting the connection is what makes
    // connected() false and lets wait_closed() finish.
    if (got <= 0) {
        connection.reset();
        return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// A stream socket keeps no message borders, so the buffer may hold half a frame or several. With a
// 20-byte payload, 28 bytes are needed; if 30 are there, the last 2 stay for the next frame.
std::optional<ReceivedFrame> FakePresencePeer::take_buffered_frame()
{
    if (buffer.size() < header_bytes) {
        return std::nullopt;
    }
    const std::uint32_t length = read_u32(buffer.data() + 4);
    // Checked before waiting for the payload, or a nonsense length would look like an unfinished
    // frame until the timeout.
    if (length > longest_frame) {
        throw std::runtime_error("the client sent a frame header claiming " + std::to_string(length) + " bytes");
    }
    if (buffer.size() < header_bytes + length) {
        return std::nullopt;
    }
    ReceivedFrame frame;
    frame.opcode = read_u32(buffer.data());
    frame.payload = buffer.substr(header_bytes, length);
    buffer.erase(0, header_bytes + length);
    auto document = std::make_shared<rapidjson::Document>();
    document->Parse(frame.payload.data(), frame.payload.size());
    if (document->HasParseError()) {
        // Leaves a plain null value, so is_json_object() is false and member lookups find nothing,
        // while payload still has the raw text.
        document->SetNull();
    }
    frame.json = std::move(document);
    return frame;
}

// The buffer is tried before the clock, so a timeout of zero still hands out a frame that has
// already been read.
std::optional<ReceivedFrame> FakePresencePeer::next_frame(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::optional<ReceivedFrame> frame = take_buffered_frame()) {
            return frame;
        }
        if (std::chrono::steady_clock::now() >= deadline || !fill(deadline)) {
            return std::nullopt;
        }
    }
}

// The deadline is fixed once, so skipped frames do not lengthen the wait. They are used up, and a
// later call cannot find them.
std::optional<ReceivedFrame> FakePresencePeer::wait_for_command(std::string_view command,
                                                                std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        std::optional<ReceivedFrame> frame = next_frame(left);
        if (!frame || frame->command() == command) {
            return frame;
        }
    }
}

bool FakePresencePeer::wait_closed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (connected()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        fill(deadline);
        buffer.clear();
    }
    return true;
}

// send() may accept only part of the bytes, so the loop continues with the rest.
bool FakePresencePeer::send_raw(std::string_view bytes)
{
    while (connected() && !bytes.empty()) {
        // MSG_NOSIGNAL turns writing to a closed client into an error return; otherwise SIGPIPE
        // could end the test process.
        const ssize_t sent = ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return bytes.empty();
}

// Opcode 1 with payload {} gives ten bytes: 01 00 00 00, 02 00 00 00, then the two braces.
std::string FakePresencePeer::frame_bytes(std::uint32_t opcode, std::string_view payload)
{
    std::string out;
    append_u32(out, opcode);
    append_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

bool FakePresencePeer::send_frame(std::uint32_t opcode, std::string_view payload)
{
    return send_raw(frame_bytes(opcode, payload));
}

bool FakePresencePeer::send_ready(const FakePresenceUser& user)
{
    return send_frame(1, dispatch("READY", [&](JsonWriter& writer) {
                          writer.StartObject();
                          writer.Key("v");
                          writer.Int(1);
                          writer.Key("user");
                          write_user(writer, user);
                          writer.EndObject();
                      }));
}

// The data is parsed and written anew inside the envelope, so malformed JSON throws before
// anything is sent.
bool FakePresencePeer::send_dispatch(std::string_view evt, std::string_view data_json)
{
    rapidjson::Document data;
    data.Parse(data_json.data(), data_json.size());
    if (data.HasParseError()) {
        throw std::invalid_argument("send_dispatch needs JSON data: " + std::string(data_json));
    }
    return send_frame(1, dispatch(evt, [&](JsonWriter& writer) { data.Accept(writer); }));
}

bool FakePresencePeer::send_join(std::string_view secret)
{
    return send_frame(1, dispatch("ACTIVITY_JOIN", [&](JsonWriter& writer) {
                          writer.StartObject();
                          writer.Key("secret");
                          write_string(writer, secret);
                          writer.EndObject();
                      }));
}

bool FakePresencePeer::send_spectate(std::string_view secret)
{
    return send_frame(1, dispatch("ACTIVITY_SPECTATE", [&](JsonWriter& writer) {
                          writer.StartObject();
                          writer.Key("secret");
                          write_string(writer, secret);
                          writer.EndObject();
                      }));
}

bool FakePresencePeer::send_join_request(const FakePresenceUser& user)
{
    return send_frame(1, dispatch("ACTIVITY_JOIN_REQUEST", [&](JsonWriter& writer) {
                          writer.StartObject();
                          writer.Key("user");
                          write_user(writer, user);
                          writer.EndObject();
                      }));
}

// Written out by hand because dispatch() fixes the command to DISPATCH and the nonce to null.
bool FakePresencePeer::send_error(int code, std::string_view message)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("cmd");
    writer.String("SET_ACTIVITY");
    writer.Key("evt");
    writer.String("ERROR");
    writer.Key("data");
    writer.StartObject();
    writer.Key("code");
    writer.Int(code);
    writer.Key("message");
    write_string(writer, message);
    writer.EndObject();
    writer.Key("nonce");
    writer.String("1");
    writer.EndObject();
    return send_frame(1, std::string_view(buffer.GetString(), buffer.GetSize()));
}

// Sends the bare code and message under opcode 2, without an envelope. The socket stays open until
// drop() or the client closes it.
bool FakePresencePeer::send_close(int code, std::string_view message)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("code");
    writer.Int(code);
    writer.Key("message");
    write_string(writer, message);
    writer.EndObject();
    return send_frame(2, std::string_view(buffer.GetString(), buffer.GetSize()));
}

// Half a frame left in the buffer would be read as the start of the next connection's first
// header. The handshake stays available until another client is accepted.
void FakePresencePeer::drop()
{
    connection.reset();
    buffer.clear();
}
