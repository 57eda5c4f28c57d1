#pragma once

// FFmpeg's libraries, opened at the first use instead of linked: only a meeting being recorded
// (resampling), compressed or played needs them, and linking them costs every start of the
// application about 90 ms and 28 MiB. The headers give the types and macros; every function is
// called through the table below. They open in two stages: a recording's resampler needs only
// libavutil and libswresample (about 3 MB); libavcodec brings in some ninety codec libraries
// (about 30 MB that stay for the process's life), so the rest opens only for encoding, decoding
// and filtering. The resampler's stage alone is closed again once a recording is over.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QString>

namespace qh::ffmpeg {

// Each function with the library that holds it.
#define QH_FFMPEG_FUNCTIONS(X)                                                                                        \
    X(avutil, av_channel_layout_copy)                                                                                 \
    X(avutil, av_dict_free)                                                                                           \
    X(avutil, av_dict_set)                                                                                            \
    X(avutil, av_frame_alloc)                                                                                         \
    X(avutil, av_frame_free)                                                                                          \
    X(avutil, av_frame_get_buffer)                                                                                    \
    X(avutil, av_frame_unref)                                                                                         \
    X(avutil, av_get_packed_sample_fmt)                                                                               \
    X(avutil, av_opt_set_bin)                                                                                         \
    X(avutil, av_opt_set_int)                                                                                         \
    X(avutil, av_rescale)                                                                                             \
    X(avutil, av_rescale_q)                                                                                           \
    X(avutil, av_sample_fmt_is_planar)                                                                                \
    X(swresample, swr_alloc_set_opts2)                                                                                \
    X(swresample, swr_convert)                                                                                        \
    X(swresample, swr_free)                                                                                           \
    X(swresample, swr_get_out_samples)                                                                                \
    X(swresample, swr_init)                                                                                           \
    X(avcodec, av_packet_alloc)                                                                                       \
    X(avcodec, av_packet_free)                                                                                        \
    X(avcodec, av_packet_rescale_ts)                                                                                  \
    X(avcodec, av_packet_unref)                                                                                       \
    X(avcodec, avcodec_alloc_context3)                                                                                \
    X(avcodec, avcodec_find_decoder)                                                                                  \
    X(avcodec, avcodec_find_encoder_by_name)                                                                          \
    X(avcodec, avcodec_flush_buffers)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                  \
    X(avcodec, avcodec_open2)                                                                                         \
    X(avcodec, avcodec_parameters_from_context)                                                                       \
    X(avcodec, avcodec_parameters_to_context)                                                                         \
    X(avcodec, avcodec_receive_frame)                                                                                 \
    X(avcodec, avcodec_receive_packet)                                                                                \
    X(avcodec, avcodec_send_frame)                                                                                    \
    X(avcodec, avcodec_send_packet)                                                                                   \
    X(avformat, av_find_best_stream)                                                                                  \
    X(avformat, av_interleaved_write_frame)                                                                           \
    X(avformat, av_read_frame)                                                                                        \
    X(avformat, av_seek_frame)                                                                                        \
    X(avformat, av_write_trailer)                                                                                     \
    X(avformat, avformat_alloc_output_context2)                                                                       \
    X(avformat, avformat_close_input)                                                                                 \
    X(avformat, avformat_find_stream_info)                                                                            \
    X(avformat, avformat_free_context)                                                                                \
    X(avformat, avformat_new_stream)                                                                                  \
    X(avformat, avformat_open_input)                                                                                  \
    X(avformat, avformat_write_header)                                                                                \
    X(avformat, avio_closep)                                                                                          \
    X(avformat, avio_open)                                                                                            \
    X(avfilter, av_buffersink_get_frame)                                                                              \
    X(avfilter, av_buffersrc_add_frame)                                                                               \
    X(avfilter, avfilter_get_by_name)                                                                                 \
    X(avfilter, avfilter_graph_alloc)                                                                                 \
    X(avfilter, avfilter_graph_config)                                                                                \
    X(avfilter, avfilter_graph_create_filter)                                                                         \
    X(avfilter, avfilter_graph_free)                                                                                  \
    X(avfilter, avfilter_graph_send_command)                                                                          \
    X(avfilter, avfilter_link)

struct Library {
#define QH_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    QH_FFMPEG_FUNCTIONS(QH_FFMPEG_MEMBER)
#undef QH_FFMPEG_MEMBER
};

// Opens libavutil and libswresample for one more user (any thread): false when one of them or
// one of its functions is missing. Their entries of the table stay valid until that user's
// releaseResampler().
bool acquireResampler();
// The user of a true acquireResampler() no longer calls them.
void releaseResampler();
// Closes libavutil and libswresample when no user holds them and the rest was never opened:
// with their nine dependencies (video acceleration, OpenCL, soxr) about 1.2 MB of mapped files
// that a finished recording no longer needs. The next acquireResampler() opens them again.
// Called when a recording stops, not when a segment's writer lets go, so that a recording does
// not close and open them at every new segment.
void closeUnusedResampler();
// Whether libavutil and libswresample are open (for tests).
bool isResamplerLoaded();
// Opens all five libraries once, the resampler's stage first; every entry is valid after true.
// False when one of them or one of its functions is missing, and then every caller reports its
// work as unavailable.
bool load();
// Whether all five are open in this process (for tests and benchmarks of the start-up).
bool isLoaded();
// The table; only the entries of a stage that answered true.
const Library &library();
// Why the last load failed, for the log.
QString loadError();

inline const Library &ff()
{
    return library();
}

} // namespace qh::ffmpeg
