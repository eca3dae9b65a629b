// Streamed sounds: a file decoded a quarter second at a time into a few OpenAL buffers that its playback's
// source cycles through, refilled by the feeder thread (or by whatever mixes the output) as they are heard.
#include <algorithm>
#include <atomic>
#include <chrono>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "platform/audio/audio_system_internal.h"

namespace FMOD {

namespace {

std::atomic<bool> refills_held = false;

// How often the feeder looks at the streams: a heard buffer is refilled at most this much later.
constexpr auto feed_interval = std::chrono::milliseconds(50);

// Frames a file holds when it does not say: it is decoded through once to count them.
uint64_t count_frames(const char* path)
{
    SoundFileReader reader;
    if (reader.open(path) != DecodeStatus::ok) {
        return 0;
    }
    std::vector<float> chunk(4096 * 2);
    uint64_t frames = 0;
    for (size_t read; (read = reader.read(chunk.data(), 4096)) > 0;) {
        frames += read;
    }
    return frames;
}

} // namespace

void holdStreamRefills(bool on) { refills_held = on; }

std::optional<Stream::Piece> Stream::decode_piece()
{
    if (at_end || idle.empty()) {
        return std::nullopt;
    }
    size_t frames = 0;
    double sound_frames = 0.0;
    if (tempo == 1.0) {
        frames = reader.read(scratch.data(), piece_frames);
        decoded_frames += frames;
        sound_frames = static_cast<double>(frames);
    } else {
        // The stretch keeps some frames back to overlap with what follows: it is fed until a whole piece
        // comes out, or the file ends and what it kept is let out.
        while (stretch->ready() < piece_frames && !reader_ended) {
            const size_t read = reader.read(unstretched.data(), piece_frames);
            if (read == 0) {
                stretch->finish();
                reader_ended = true;
            } else {
                decoded_frames += read;
                stretch->put(unstretched.data(), read);
            }
        }
        frames = stretch->take(scratch.data(), piece_frames);
        sound_frames = static_cast<double>(frames) * tempo;
    }
    if (frames == 0) {
        at_end = true;
        return std::nullopt;
    }
    const Piece piece{idle.back(), frames, sound_frames};
    idle.pop_back();
    const size_t bytes = frames * static_cast<size_t>(reader.channels()) * sizeof(float);
    alBufferData(piece.buffer, format(), scratch.data(), static_cast<ALsizei>(bytes), reader.sample_rate());
    return piece;
}

void Stream::set_tempo(double to)
{
    tempo = to;
    if (tempo != 1.0 && stretch == nullptr) {
        stretch = std::make_unique<TimeStretch>(reader.channels(), reader.sample_rate());
        unstretched.resize(scratch.size());
    }
    if (stretch != nullptr) {
        stretch->set_tempo(tempo);
    }
}

void Stream::restart_decoding()
{
    reader_ended = false;
    if (stretch != nullptr) {
        stretch->reset();
    }
}

void Stream::fill_from_start()
{
    for (const Piece& piece : ready) {
        idle.push_back(piece.buffer);
    }
    ready.clear();
    if (decoded_frames > 0) {
        decoded_frames = 0;
        at_end = !reader.rewind(); // a file that cannot go back plays no more
    }
    restart_decoding();
    while (const auto piece = decode_piece()) {
        ready.push_back(*piece);
    }
}

int Stream::format() const { return reader.channels() == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32; }

FMOD_RESULT SystemCore::create_stream(const char* path, Sound** sound)
{
    auto stream = std::make_unique<Stream>();
    switch (stream->reader.open(path)) {
    case DecodeStatus::not_found: return FMOD_ERR_FILE_NOTFOUND;
    case DecodeStatus::bad_format: return FMOD_ERR_FORMAT;
    case DecodeStatus::ok: break;
    }
    uint64_t declared = stream->reader.declared_frames();
    if (declared == 0) {
        declared = count_frames(path);
    }
    stream->piece_frames = static_cast<size_t>(std::max(1, stream->reader.sample_rate() / pieces_per_second));
    stream->scratch.resize(stream->piece_frames * static_cast<size_t>(stream->reader.channels()));

    const OutputGuard held(*this);
    alGetError();
    alGenBuffers(stream_buffers, stream->buffers.data());
    stream->idle.assign(stream->buffers.begin(), stream->buffers.end());
    // The first second now: it proves the file holds audio, and the first playback starts at once.
    stream->fill_from_start();
    if (alGetError() != AL_NO_ERROR || stream->ready.empty()) {
        alDeleteBuffers(stream_buffers, stream->buffers.data());
        return FMOD_ERR_FORMAT;
    }
    auto created = std::make_unique<SoundState>();
    created->core = this;
    created->sample_rate = stream->reader.sample_rate();
    created->frames = stream->at_end ? stream->decoded_frames : declared;
    created->stream = std::move(stream);
    *sound = created.get();
    sounds.push_back(std::move(created));
    if (!output->manual() && !feeder.joinable()) {
        feeder = std::jthread([this](std::stop_token stop) { feeder_loop(stop); });
    }
    return FMOD_OK;
}

void SystemCore::queue_stream_start(Voice& voice)
{
    SoundState& sound = *voice.sound;
    Stream& stream = *sound.stream;
    if (stream.ready.empty()) {
        stream.fill_from_start(); // the start is not still waiting from when the sound was made
    }
    for (const Stream::Piece& piece : stream.ready) {
        alSourceQueueBuffers(voice.source, 1, &piece.buffer);
    }
    stream.queued = std::move(stream.ready);
    stream.ready.clear();
    stream.played_frames = 0.0;
    if (stream.at_end) {
        sound.frames = stream.decoded_frames;
    }
}

FMOD_RESULT SystemCore::seek_stream(Voice& voice, uint64_t frame)
{
    Stream& stream = *voice.sound->stream;
    const auto held = guard();
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    for (const Stream::Piece& piece : stream.queued) {
        stream.idle.push_back(piece.buffer);
    }
    stream.queued.clear();
    if (!stream.reader.seek(frame)) {
        end_voice(voice);
        return FMOD_ERR_FORMAT;
    }
    stream.at_end = false;
    stream.restart_decoding();
    stream.decoded_frames = frame;
    stream.played_frames = static_cast<double>(frame);
    while (const auto piece = stream.decode_piece()) {
        alSourceQueueBuffers(voice.source, 1, &piece->buffer);
        stream.queued.push_back(*piece);
    }
    alSourceRewind(voice.source);
    if (voice.paused_by_group || state == AL_PAUSED || voice.group->effectively_paused()) {
        voice.paused_by_group = true; // goes on when its group resumes
    } else {
        alSourcePlay(voice.source);
    }
    return FMOD_OK;
}

void SystemCore::feed_streams()
{
    for (Voice& voice : voices) {
        if (voice.active && voice.sound->stream != nullptr) {
            feed(voice);
        }
    }
}

void SystemCore::feed(Voice& voice)
{
    if (refills_held) {
        return;
    }
    Stream& stream = *voice.sound->stream;
    // Take back what has been heard...
    ALint processed = 0;
    alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
    const auto take_back_oldest = [&] {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice.source, 1, &buffer);
        stream.played_frames += stream.queued.front().sound_frames;
        stream.idle.push_back(stream.queued.front().buffer);
        stream.queued.pop_front();
    };
    for (; processed > 0 && !stream.queued.empty(); --processed) {
        take_back_oldest();
    }
    // ...and queue what comes next in its place.
    const size_t heard_before = stream.queued.size();
    while (const auto piece = stream.decode_piece()) {
        alSourceQueueBuffers(voice.source, 1, &piece->buffer);
        stream.queued.push_back(*piece);
    }
    if (stream.at_end) {
        voice.sound->frames = stream.decoded_frames;
    }

    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) {
        return;
    }
    // The source stopped at the end of its queue: all it held before this call was heard, the pieces
    // just queued were not. At the file's end nothing was queued and the playback is over; otherwise it
    // ran dry (the refilling was held up too long), which is no end: it goes on from the new pieces.
    for (size_t i = 0; i < heard_before; ++i) {
        take_back_oldest();
    }
    if (stream.queued.empty()) {
        return;
    }
    if (voice.group->effectively_paused()) {
        alSourceRewind(voice.source); // waits for its group, as a playback started paused does
        voice.paused_by_group = true;
    } else {
        alSourcePlay(voice.source);
    }
}

void SystemCore::feeder_loop(std::stop_token stop)
{
    auto held = guard();
    // OpenAL calls go to the context current on the calling thread.
    output->make_current_on_this_thread();
    while (!stop.stop_requested()) {
        feed_streams();
        // Lets go of the lock while it waits.
        feeder_wake.wait_for(held, stop, feed_interval, [] { return false; });
    }
    OutputDevice::leave_this_thread();
}

} // namespace FMOD
