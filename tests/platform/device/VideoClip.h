// Tiny real video files for tests, encoded with FFmpeg's libraries: MPEG-4 part 2 in an MP4
// container, each frame one solid colour.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvanta::test {

// Writes `frames` frames of w x h at `fps`; frame i is filled with colour(i) (0xRRGGBB), with
// grain on top when `grain` (so that frames do not compress to nothing). Answers an empty text,
// or what failed.
inline std::string MakeVideoClip(const std::string& path, int w, int h, int frames, int fps,
                                 const std::function<std::uint32_t(int)>& colour,
                                 bool grain = false) {
    // The container is guessed from the file name, so the path needs an ending such as .mp4.
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str()) < 0 || !oc)
        return "no output format";
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return "no MPEG-4 encoder";
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    // One tick is one frame, so pts can simply be the frame index: at 25 fps, frame 50 is shown at
    // 2 s.
    c->time_base = {1, fps};
    c->framerate = {fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Key frames are at most five frames apart, which gives seeks nearby places to land.
    c->gop_size = 5;
    // Asks for a fixed quantiser of 2 instead of a bit rate, which keeps the decoded colours close
    // to the requested ones.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    // Must be set before the encoder opens, because the codec headers then go into the container
    // header instead of the packets.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    std::string error;
    if (avcodec_open2(c, codec, nullptr) < 0) error = "cannot open the encoder";
    if (error.empty()) {
        // Copied only after opening, when the encoder has filled in its header data, and before
        // the container header is written.
        avcodec_parameters_from_context(st->codecpar, c);
        st->time_base = c->time_base;
        if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(oc, nullptr) < 0)
            error = "cannot write " + path;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    frame->format = c->pix_fmt;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // Takes every packet the encoder has ready. Writing the header may change the stream's time
    // base, hence the rescaling: at 25 fps, pts 3 becomes 120 in a 1/1000 s base. The write takes
    // over the packet's data and leaves pkt blank for reuse.
    auto drain = [&] {
        while (avcodec_receive_packet(c, pkt) == 0) {
            if (pkt->duration == 0) pkt->duration = 1;
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    for (int i = 0; error.empty() && i < frames; ++i) {
        std::uint32_t rgb = colour(i);
        // Seeding by frame index makes the grain differ between frames but repeat on every run.
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(i);
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
            seed = seed * 1664525u + 1013904223u;
            int g = grain ? static_cast<int>(seed >> 26) : 0;  // 0..63
            // One grain value serves all three channels, and the sum is clamped: 240 + 63 gives
            // 255 instead of wrapping to 47.
            auto channel = [&](int shift) {
                return static_cast<std::uint8_t>(
                    std::min(255, static_cast<int>((rgb >> shift) & 255) + g));
            };
            rgba[p] = channel(16);
            rgba[p + 1] = channel(8);
            rgba[p + 2] = channel(0);
            rgba[p + 3] = 255;
        }
        // The encoder may still hold the previous picture; this gives the frame its own buffer
        // before it is overwritten.
        av_frame_make_writable(frame);
        const std::uint8_t* src[1] = {rgba.data()};
        int stride[1] = {w * 4};
        sws_scale(sws, src, stride, 0, h, frame->data, frame->linesize);
        frame->pts = i;
        if (avcodec_send_frame(c, frame) < 0) error = "encoding failed";
        drain();
    }
    if (error.empty()) {
        // A null frame ends the input and releases delayed packets, which must be written before
        // the trailer completes the file.
        avcodec_send_frame(c, nullptr);
        drain();
        av_write_trailer(oc);
    }
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    // The file is closed while oc still exists; freeing oc then frees its stream as well.
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    return error;
}

}  // namespace corvanta::test
