#pragma once

// A microphone record stream of its own connection, for the stand-in call application and for
// tests that need a stream of their own process. Header-only: both link libpulse themselves.

#include <QByteArray>

#include <pulse/pulseaudio.h>

#include <functional>

// The microphone stream; its callbacks run on the PulseAudio thread and only drop data. Set
// before open(), `onMicrophone` hears on that thread whether the stream records a microphone
// (false once the server moved it to a monitor, as it does when its microphone goes, or ended it).
struct PulseMicrophoneStream {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    std::function<void(bool)> onMicrophone;

    bool open(const QByteArray &appId, bool corked)
    {
        loop = pa_threaded_mainloop_new();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Stand-in call");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, appId.constData());
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Stand-in call", props);
        pa_proplist_free(props);
        pa_context_set_state_callback(context, [](pa_context *, void *l) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(l), 0); }, loop);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_lock(loop);
        pa_threaded_mainloop_start(loop);
        while (pa_context_get_state(context) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
                pa_threaded_mainloop_unlock(loop);
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
        stream = pa_stream_new(context, "Microphone", &spec, nullptr);
        pa_stream_set_state_callback(stream, [](pa_stream *s, void *self) {
            auto *me = static_cast<PulseMicrophoneStream *>(self);
            if (me->onMicrophone && !PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
                me->onMicrophone(false);
            pa_threaded_mainloop_signal(me->loop, 0);
        }, this);
        pa_stream_set_moved_callback(stream, [](pa_stream *s, void *self) {
            auto *me = static_cast<PulseMicrophoneStream *>(self);
            if (!me->onMicrophone)
                return;
            if (pa_operation *op = pa_context_get_source_info_by_index(pa_stream_get_context(s), pa_stream_get_device_index(s),
                    [](pa_context *, const pa_source_info *info, int eol, void *self) {
                        if (eol == 0 && info)
                            static_cast<PulseMicrophoneStream *>(self)->onMicrophone(info->monitor_of_sink == PA_INVALID_INDEX);
                    }, me))
                pa_operation_unref(op);
        }, this);
        pa_stream_set_read_callback(stream, [](pa_stream *s, size_t, void *) {
            const void *data = nullptr;
            size_t bytes = 0;
            while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0)
                pa_stream_drop(s);
        }, nullptr);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0));
        pa_stream_connect_record(stream, nullptr, nullptr, flags);
        while (pa_stream_get_state(stream) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
                pa_threaded_mainloop_unlock(loop);
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
        pa_threaded_mainloop_unlock(loop);
        return true;
    }

    void cork(bool on)
    {
        if (!stream)
            return;
        pa_threaded_mainloop_lock(loop);
        if (pa_operation *op = pa_stream_cork(stream, on ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop);
    }

    ~PulseMicrophoneStream()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }
};

