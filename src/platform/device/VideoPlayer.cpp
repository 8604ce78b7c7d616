/*
 * Plays a video file by pulling decoded pictures through FFmpeg as game time advances. Load only
 * notes the request; the next OnUpdate opens the file, and later ones add the frame's time to the
 * clock and let Advance decode, convert and upload the pictures that are due. When the stream runs
 * out, Finish either rewinds for a loop or ends playback. The decoder exists only while a file is
 * open, so it doubles as the "open" flag. Listeners run inside these steps and may change the
 * player's state.
 */
#include "platform/device/VideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "platform/engine/render/Image.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::device {

namespace eng = platform::engine;

const char* VideoEventName(VideoEvent event) {
    switch (event) {
        case VideoEvent::Ready:
            return "Ready";
        case VideoEvent::Started:
            return "Started";
        case VideoEvent::FirstFrameReady:
            return "FirstFrameReady";
        case VideoEvent::Finished:
            return "Finished";
        case VideoEvent::Error:
            return "Error";
    }
    return "?";
}

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// The open file, its picture decoder and the conversion to RGBA.
struct VideoPlayer::Decoder {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double timeBase = 0;
    double duration = 0;
    bool draining = false;  // the file is read to its end; the decoder gives what it still holds
    // Set by Advance once Next has no more pictures; Rewind clears it.
    bool ended = false;
    bool haveFrame = false;  // `frame` holds a decoded picture not yet shown
    double framePts = 0;
    // Time of the newest decoded picture in seconds; -1 means none since opening or rewinding.
    double lastPts = -1;
    double frameStep = 0;  // seconds per frame by the stream's rate, 0 when unknown
    std::vector<std::uint8_t> rgba;

    // Also runs after an Open that failed halfway: these FFmpeg functions accept null, so members
    // not yet created do no harm.
    ~Decoder() {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Opens the file and its best video stream; an empty text on success.
    std::string Open() {
        // Our own log lines say what went wrong; the libraries' chatter stays out of the console.
        av_log_set_level(AV_LOG_QUIET);
        int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (r < 0) return "cannot open: " + AvError(r);
        r = avformat_find_stream_info(format, nullptr);
        if (r < 0) return "cannot read its streams: " + AvError(r);
        const AVCodec* dec = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
        if (stream < 0 || !dec) return "has no video stream it can decode";
        AVStream* s = format->streams[stream];
        codec = avcodec_alloc_context3(dec);
        if (!codec) return "out of memory";
        r = avcodec_parameters_to_context(codec, s->codecpar);
        if (r < 0) return "bad stream parameters: " + AvError(r);
        r = avcodec_open2(codec, dec, nullptr);
        if (r < 0) return "cannot open its decoder: " + AvError(r);
        // Checked before Convert sizes its buffer from these numbers, so a file cannot ask for an
        // unbounded allocation.
        if (codec->width <= 0 || codec->height <= 0 ||
            codec->width > eng::Image::kMaxImageDimension ||
            codec->height > eng::Image::kMaxImageDimension ||
            static_cast<std::size_t>(codec->width) * static_cast<std::size_t>(codec->height) >
                eng::Image::kMaxImagePixels)
            return "has a picture size out of range (" + std::to_string(codec->width) + "x" +
                   std::to_string(codec->height) + ")";
        // Seconds per timestamp unit: with a time base of 1/90000, a timestamp of 180000 is 2
        // seconds.
        timeBase = av_q2d(s->time_base);
        // The stream's duration counts in its own time base, the container's in AV_TIME_BASE
        // units, hence the two conversions. With neither known it stays 0.
        if (s->duration > 0 && s->duration != AV_NOPTS_VALUE)
            duration = static_cast<double>(s->duration) * timeBase;
        else if (format->duration > 0)
            duration = static_cast<double>(format->duration) / AV_TIME_BASE;
        AVRational rate = av_guess_frame_rate(format, s, nullptr);
        // The inverse of the rate: 25 frames per second gives 0.04.
        if (rate.num > 0 && rate.den > 0) frameStep = av_q2d(av_inv_q(rate));
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) return "out of memory";
        return "";
    }

    // The next decoded picture into `frame`; false at the end (or on an error, in `error`).
    bool Next(std::string& error) {
        for (;;) {
            // The decoder is asked for a picture before it is fed, since one packet may yield none
            // or several. EAGAIN means it needs more input, and the loop then reads the next
            // packet.
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                // A picture without a timestamp is placed one frame step after the previous one,
                // or at 0 if it is the first: after 0.04 at 25 frames per second it gets 0.08.
                int64_t pts = frame->best_effort_timestamp;
                framePts = pts == AV_NOPTS_VALUE ? (lastPts < 0 ? 0 : lastPts + frameStep)
                                                 : static_cast<double>(pts) * timeBase;
                lastPts = framePts;
                return true;
            }
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) {
                error = "decoding failed: " + AvError(r);
                return false;
            }
            if (draining) return false;
            r = av_read_frame(format, packet);
            if (r < 0) {
                if (r != AVERROR_EOF) error = "reading failed: " + AvError(r);
                // A null packet tells the decoder that no more input comes. It then hands out the
                // pictures it was holding back, such as reordered ones, and finally reports
                // AVERROR_EOF.
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                int s = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped; the decoder goes on with the next one.
                if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    error = "decoding failed: " + AvError(s);
                    return false;
                }
            }
            // Packets of other streams, such as sound, are dropped here too; each packet
            // av_read_frame fills must be released before the next read.
            av_packet_unref(packet);
        }
    }

    // The current picture as RGBA rows, bottom row first (the texture's order).
    bool Convert() {
        const int w = codec->width, h = codec->height;
        // The buffer and texture have the size the decoder reports, so a picture of another size
        // is refused and Advance moves on to the next.
        if (frame->width != w || frame->height != h) return false;
        // Reuses the context while size and pixel format stay the same, otherwise replaces it; the
        // old pointer must not be used afterwards.
        scale = sws_getCachedContext(scale, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale) return false;
        rgba.resize(static_cast<std::size_t>(w) * h * 4);
        // Write from the last row upwards.
        std::uint8_t* dst[4] = {rgba.data() + static_cast<std::size_t>(h - 1) * w * 4, nullptr,
                                nullptr, nullptr};
        // A negative stride makes the scaler step backwards. For a 4x2 picture, writing starts at
        // byte 16 with stride -16: the top row lands in bytes 16 to 31 and the bottom row in 0 to
        // 15.
        int stride[4] = {-w * 4, 0, 0, 0};
        return sws_scale(scale, frame->data, frame->linesize, 0, h, dst, stride) == h;
    }

    bool Rewind() {
        if (av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
        // The flush drops pictures from the old position and lets the decoder take packets again
        // after draining. Without it, a rewind from the end would yield nothing.
        avcodec_flush_buffers(codec);
        draining = ended = haveFrame = false;
        lastPts = -1;
        return true;
    }
};

// Constructor and destructor are defined here, where Decoder is complete; the unique_ptr in the
// header could not delete it otherwise.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::DeclareFields(engine::FieldList<VideoPlayer>& f) {
    f.Add("autoStart", &VideoPlayer::autoStart)
        .Add("loop", &VideoPlayer::loop)
        .Add("fullScreen", &VideoPlayer::fullScreen)
        .Add("uiScale", &VideoPlayer::uiScale)
        .Add("fileName", &VideoPlayer::fileName_);
}

bool VideoPlayer::Load(const std::string& fileName) {
    if (fileName.empty()) return false;
    decoder_.reset();
    fileName_ = fileName;
    openPending_ = true;
    playing_ = finished_ = firstFrame_ = false;
    clock_ = 0;
    // A zero count also makes Advance show the new video's first picture without waiting for its
    // time. The texture is kept, so the old picture stays up until then.
    framesShown_ = 0;
    return true;
}

void VideoPlayer::Open() {
    openPending_ = false;
    std::filesystem::path p(fileName_);
    if (p.is_relative()) p = std::filesystem::path(eng::Application::StreamingAssetsPath()) / p;
    // Opened in a local first, so a failure leaves decoder_ null and frees whatever was already
    // acquired.
    auto decoder = std::make_unique<Decoder>();
    decoder->path = p.string();
    std::string error = decoder->Open();
    if (!error.empty()) {
        eng::Log::Error("Video " + fileName_ + " " + error);
        Raise(VideoEvent::Error);
        return;
    }
    decoder_ = std::move(decoder);
    Raise(VideoEvent::Ready);
    // Tested again because a Ready listener may have called Load or Unload, either of which closes
    // the decoder.
    if (autoStart && decoder_) Play();
}

// After Pause this goes on from the same clock; after the end it starts over from the beginning.
// Nothing happens, and no event is raised, when no file is open or it is already playing.
void VideoPlayer::Play() {
    if (!decoder_ || playing_) return;
    if (finished_) {
        decoder_->Rewind();
        clock_ = 0;
        finished_ = false;
    }
    playing_ = true;
    Raise(VideoEvent::Started);
}

void VideoPlayer::Pause() {
    playing_ = false;
}

// No event is raised, and the texture keeps the last picture shown.
void VideoPlayer::Stop() {
    playing_ = false;
    if (decoder_) decoder_->Rewind();
    clock_ = 0;
}

void VideoPlayer::Unload() {
    decoder_.reset();
    openPending_ = playing_ = finished_ = false;
    clock_ = 0;
}

void VideoPlayer::ReleaseTexture() {
    // The material is cleared only if it still shows this player's texture; one set by other code
    // stays.
    if (material_ && material_->MainTexture() == texture_) material_->SetMainTexture(nullptr);
    texture_.reset();
}

void VideoPlayer::SetTargetMaterial(std::shared_ptr<engine::Material> material) {
    material_ = std::move(material);
    if (material_ && texture_) material_->SetMainTexture(texture_);
}

bool VideoPlayer::IsOpen() const {
    return decoder_ != nullptr;
}
int VideoPlayer::Width() const {
    return decoder_ ? decoder_->codec->width : 0;
}
int VideoPlayer::Height() const {
    return decoder_ ? decoder_->codec->height : 0;
}
double VideoPlayer::Duration() const {
    return decoder_ ? decoder_->duration : 0;
}

int VideoPlayer::AddListener(Listener listener) {
    // Ids count up from 1 and are not reused, so a late RemoveListener with an old id cannot hit a
    // newer listener.
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void VideoPlayer::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void VideoPlayer::Raise(VideoEvent event) {
    // A listener may add or remove listeners, or load another video.
    auto snapshot = listeners_;
    for (auto& [id, fn] : snapshot) {
        // Skips a listener that an earlier one removed during this same event. One added meanwhile
        // is not in the snapshot and first hears the next event.
        if (std::none_of(listeners_.begin(), listeners_.end(),
                         [id = id](const auto& l) { return l.first == id; }))
            continue;
        // A failing listener (a script error) is logged; the others and the player go on.
        try {
            fn(*this, event);
        } catch (const std::exception& e) {
            eng::Log::Error(std::string("VideoPlayer: the ") + VideoEventName(event) +
                            " listener failed: " + e.what());
        }
    }
}

void VideoPlayer::OnUpdate() {
    if (openPending_) {
        Open();
        return;  // the first picture comes with the next frame's time
    }
    if (!decoder_ || !playing_) return;
    clock_ += eng::Time::DeltaTime();
    if (!Advance()) Finish();
}

// Shows the pictures that are due and keeps the first one that is not in the decoder for a later
// call. At 25 frames per second with 0 already shown and the clock at 0.10, it shows 0.04 and
// 0.08, then holds 0.12 and returns true.
bool VideoPlayer::Advance() {
    Decoder& d = *decoder_;
    // The last picture stays up for its own frame time before the video ends.
    auto showingLast = [&] { return d.lastPts >= 0 && clock_ + 1e-6 < d.lastPts + d.frameStep; };
    if (d.ended) return showingLast();
    std::string error;
    for (;;) {
        if (!d.haveFrame) {
            if (!d.Next(error)) break;
            d.haveFrame = true;
        }
        // The first picture shows at once; later ones when the clock reaches them.
        if (framesShown_ > 0 && d.framePts > clock_ + 1e-6) return true;
        d.haveFrame = false;
        if (!d.Convert()) continue;
        ShowFrame();
        // Reached with a future time only by the first picture, which was shown early; decoding
        // then waits for the clock.
        if (d.framePts > clock_) return true;
    }
    d.ended = true;
    if (!error.empty()) eng::Log::Error("Video " + fileName_ + " " + error);
    // Two frame steps of slack allow for normal rounding. For a 10 second file at 25 frames per
    // second, a last picture at 9.96 passes, while one at 6.00 is reported.
    if (d.duration > 0 && d.frameStep > 0 && d.lastPts + 2 * d.frameStep < d.duration)
        eng::Log::Warning("Video " + fileName_ + " ends at " + std::to_string(d.lastPts) +
                          " s of its " + std::to_string(d.duration) + " s: the file is cut short");
    return showingLast();
}

void VideoPlayer::ShowFrame() {
    Decoder& d = *decoder_;
    const int w = d.codec->width, h = d.codec->height;
    // The texture is reused while the size fits, so a new one is made, named and handed to the
    // material only for the first picture, after ReleaseTexture or on a size change.
    if (!texture_ || texture_->Width() != w || texture_->Height() != h) {
        texture_ = std::make_shared<eng::Texture2D>(w, h, eng::TextureFormat::RGBA32);
        texture_->SetName(std::filesystem::path(fileName_).stem().string());
        if (material_) material_->SetMainTexture(texture_);
    }
    texture_->LoadRawTextureData(d.rgba);
    ++framesShown_;
    // Cleared only by Load, so the event comes once per loaded video, not again on a loop or
    // replay.
    if (!firstFrame_) {
        firstFrame_ = true;
        Raise(VideoEvent::FirstFrameReady);
    }
}

void VideoPlayer::Finish() {
    // A loop raises no Finished event and playing_ stays true; decoding resumes on the next
    // update. If the rewind fails, the video finishes as it would without looping.
    if (loop && decoder_ && decoder_->Rewind()) {
        clock_ = 0;
        return;
    }
    playing_ = false;
    finished_ = true;
    Raise(VideoEvent::Finished);
}

void VideoPlayer::OnDestroy() {
    listeners_.clear();
    decoder_.reset();
}

}  // namespace corvanta::platform::device
