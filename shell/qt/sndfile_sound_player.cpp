#include "shell/qt/sndfile_sound_player.h"

#include "shell/qt/logging.h"
#include "shell/qt/sndfile_stream.h"

#include <QTime>

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace vlm {

namespace {

// Audio queued at the server ahead of the play position. It does not delay the start: the first request for data
// comes with the stream and is answered at once.
constexpr int kBufferMs = 150;
// How long a Play waits at most for the server to answer, so a hung server cannot hold the GUI thread for long.
constexpr int kServerWaitMs = 2000;
// How long after the last sample was queued the stream is kept at most, should the server never report it played.
constexpr int kDrainLimitMs = kBufferMs + 1000;

QString Stamp()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// The file's own channels and rate when the server takes them with a known channel layout; otherwise stereo, at
// 48 kHz if the server does not take the file's rate, which the decoder then remixes or resamples to.
void PickFormat(int channels, int rate, pa_sample_spec* spec, pa_channel_map* map)
{
    spec->format = PA_SAMPLE_S16NE;
    spec->channels = std::uint8_t(channels > 0 && channels <= int(PA_CHANNELS_MAX) ? channels : 2);
    spec->rate = std::uint32_t(rate > 0 && std::uint32_t(rate) <= PA_RATE_MAX ? rate : 48000);
    if (pa_channel_map_init_auto(map, spec->channels, PA_CHANNEL_MAP_DEFAULT) != nullptr
        || pa_channel_map_init_auto(map, spec->channels, PA_CHANNEL_MAP_ALSA) != nullptr)
        return;
    spec->channels = 2;
    pa_channel_map_init_stereo(map);
}

} // namespace

struct SndfileSoundPlayer::Voice {
    std::uint64_t number = 0;
    QString path;
    std::unique_ptr<SndfileStream> source;
    pa_sample_spec spec {};
    pa_channel_map map {};
    pa_stream* stream = nullptr;
    std::int64_t writtenBytes = 0;
    bool sourceDone = false;
    bool firstDataLogged = false;
    QElapsedTimer sinceOpen;
};

SndfileSoundPlayer::SndfileSoundPlayer(const QString& desktopId, QObject* parent)
    : QObject(parent)
    , m_desktopId(desktopId.toUtf8())
{
    m_drainLimit.setSingleShot(true);
    m_drainLimit.setInterval(kDrainLimitMs);
    connect(&m_drainLimit, &QTimer::timeout, this, &SndfileSoundPlayer::CheckDrainLimit);
    m_loop = pa_threaded_mainloop_new();
    if (m_loop != nullptr && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    if (m_loop == nullptr) {
        qCWarning(lcSound) << "cannot start the sound client's thread";
        return;
    }
    // Connected ahead, so the first cue does not wait for it; should this fail, the first Play tries again.
    QString error;
    pa_threaded_mainloop_lock(m_loop);
    BeginConnectLocked(&error);
    pa_threaded_mainloop_unlock(m_loop);
}

SndfileSoundPlayer::~SndfileSoundPlayer()
{
    Close("player destroyed");
    DropPrepared();
    if (m_loop == nullptr)
        return;
    pa_threaded_mainloop_lock(m_loop);
    DropContextLocked();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

// Opens and checks the file, and picks the format the stream will take it in.
std::unique_ptr<SndfileSoundPlayer::Voice> SndfileSoundPlayer::OpenVoice(const QString& path, QString* error)
{
    auto voice = std::make_unique<Voice>();
    voice->sinceOpen.start();
    voice->path = path;
    voice->source = SndfileStream::Open(path, error);
    if (voice->source != nullptr && m_loop == nullptr)
        *error = QString::fromUtf8(pa_strerror(PA_ERR_INTERNAL));
    if (voice->source == nullptr || m_loop == nullptr) {
        if (error->isEmpty())
            *error = QStringLiteral("Unknown error code");
        return nullptr;
    }
    PickFormat(voice->source->FileChannels(), voice->source->FileSampleRate(), &voice->spec, &voice->map);
    voice->source->SetOutput(voice->spec.channels, int(voice->spec.rate));
    voice->number = ++m_lastVoice;
    return voice;
}

std::string SndfileSoundPlayer::Play(const std::string& utf8Path)
{
    const QString path = QString::fromStdString(utf8Path);
    m_sincePlay.start();
    // The readied sound when it is this one and its stream still stands; any other is dropped unheard.
    std::unique_ptr<Voice> prepared;
    if (m_prepared != nullptr && m_prepared->path == path) {
        pa_threaded_mainloop_lock(m_loop);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_prepared->stream)))
            prepared = std::move(m_prepared);
        pa_threaded_mainloop_unlock(m_loop);
    }
    DropPrepared();
    Stop();
    m_path = path;

    QString error;
    if (prepared != nullptr) {
        pa_threaded_mainloop_lock(m_loop);
        m_voice = std::move(prepared);
        // Normally the server took the stream long ago and one uncork is all that is left to do.
        m_playing = WaitForStreamLocked(&error);
        if (m_playing)
            pa_operation_unref(pa_stream_cork(m_voice->stream, 0, nullptr, nullptr));
        const bool allQueued = m_voice->sourceDone;
        const std::int64_t queued = m_voice->writtenBytes;
        pa_threaded_mainloop_unlock(m_loop);
        if (m_playing) {
            if (allQueued)
                m_drainLimit.start();
            qCDebug(lcSound).noquote() << Stamp() << "start readied" << path << "with" << queued << "bytes queued,"
                                       << m_sincePlay.nsecsElapsed() / 1e6 << "ms after Play";
            return {};
        }
        // Lost on the way (the server went away meanwhile): opened again below, as if never readied.
        qCDebug(lcSound).noquote() << Stamp() << "readied sound lost:" << error;
        Close("readied stream failed");
        error.clear();
    }

    qCDebug(lcSound).noquote() << Stamp() << "open" << path;
    std::unique_ptr<Voice> voice = OpenVoice(path, &error);
    if (voice == nullptr) {
        qCDebug(lcSound).noquote() << Stamp() << "error:" << path << error;
        return error.toStdString();
    }
    const pa_sample_spec spec = voice->spec;
    const int fileChannels = voice->source->FileChannels();
    const int fileRate = voice->source->FileSampleRate();
    const qint64 fileFrames = voice->source->FileFrames();

    pa_threaded_mainloop_lock(m_loop);
    m_voice = std::move(voice);
    m_playing = Connect(&error) && CreateStreamLocked(*m_voice, false, &error) && WaitForStreamLocked(&error);
    pa_threaded_mainloop_unlock(m_loop);

    if (!m_playing) {
        Close("open failed");
        if (error.isEmpty())
            error = QStringLiteral("Unknown error code");
        qCDebug(lcSound).noquote() << Stamp() << "error:" << path << error;
        return error.toStdString();
    }
    qCDebug(lcSound).noquote() << Stamp() << "start" << spec.rate << "Hz" << spec.channels << "ch, file" << fileRate
                               << "Hz" << fileChannels << "ch," << fileFrames << "frames,"
                               << m_sincePlay.nsecsElapsed() / 1e6 << "ms after Play";
    return {};
}

void SndfileSoundPlayer::Prepare(const std::string& utf8Path)
{
    DropPrepared();
    const QString path = QString::fromStdString(utf8Path);
    QString error;
    std::unique_ptr<Voice> voice = OpenVoice(path, &error);
    if (voice == nullptr) {
        // Nothing readied: the Play opens the file again and reports what it finds then.
        qCDebug(lcSound).noquote() << Stamp() << "not readied:" << path << error;
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    // Only on a connection that stands; without one the Play connects and opens as it always did. A connection
    // that has failed is begun again now, so it is likely to stand by then.
    const bool connected = m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    if (!connected && (m_context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))) {
        DropContextLocked();
        BeginConnectLocked(&error);
    }
    // Not waited for: the server takes the stream and asks for its buffer while the player's thread goes on.
    const bool created = connected && CreateStreamLocked(*voice, true, &error);
    if (created)
        m_prepared = std::move(voice);
    else if (voice->stream != nullptr)
        CloseVoiceLocked(*voice);
    pa_threaded_mainloop_unlock(m_loop);
    qCDebug(lcSound).noquote() << Stamp() << (created ? "readying" : "not readied, no connection:") << path;
}

void SndfileSoundPlayer::DropPrepared()
{
    if (m_prepared == nullptr)
        return;
    pa_threaded_mainloop_lock(m_loop);
    CloseVoiceLocked(*m_prepared);
    const std::unique_ptr<Voice> dropped = std::move(m_prepared);
    pa_threaded_mainloop_unlock(m_loop);
    qCDebug(lcSound).noquote() << Stamp() << "dropped readied" << dropped->path;
}

bool SndfileSoundPlayer::IsPlaying() const
{
    return m_playing;
}

void SndfileSoundPlayer::Stop()
{
    Close("stop");
}

// Starts a connection to the server without waiting for it. Called with the loop's lock held.
bool SndfileSoundPlayer::BeginConnectLocked(QString* error)
{
    pa_proplist* properties = pa_proplist_new();
    // The mixers show the streams by these and restore a volume set there by the application's id. No media role:
    // the servers would then keep one volume for every program's sounds of that role instead of VLM's own.
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "VLM");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, m_desktopId.constData());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, m_desktopId.constData());
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "VLM", properties);
    pa_proplist_free(properties);
    if (m_context == nullptr) {
        *error = QString::fromUtf8(pa_strerror(PA_ERR_INTERNAL));
        return false;
    }
    pa_context_set_state_callback(m_context, &SndfileSoundPlayer::OnContextState, this);
    // No autospawn: starting a sound server is the desktop's business, not a bell's.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = ContextErrorLocked();
        DropContextLocked();
        return false;
    }
    return true;
}

// Makes sure there is a ready connection to the server, making a new one when the last has failed or ended (the
// server went away) or none was made yet. Called with the loop's lock held.
bool SndfileSoundPlayer::Connect(QString* error)
{
    if (m_context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        DropContextLocked();
        if (!BeginConnectLocked(error))
            return false;
    }
    const bool answered = WaitLocked(
        [](SndfileSoundPlayer* self) {
            const pa_context_state_t state = pa_context_get_state(self->m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        kServerWaitMs);
    if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return true;
    *error = answered ? ContextErrorLocked() : QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT));
    DropContextLocked();
    return false;
}

// Opens the voice's playback stream, corked or playing as soon as its buffer is filled, without waiting for the
// server; its requests for data are answered on the loop's thread as they come. Called with the loop's lock held
// and the connection ready.
bool SndfileSoundPlayer::CreateStreamLocked(Voice& voice, bool corked, QString* error)
{
    voice.stream = pa_stream_new(m_context, "VLM", &voice.spec, &voice.map);
    if (voice.stream == nullptr) {
        *error = ContextErrorLocked();
        return false;
    }
    pa_stream_set_state_callback(voice.stream, &SndfileSoundPlayer::OnStreamState, this);
    pa_stream_set_write_callback(voice.stream, &SndfileSoundPlayer::OnWrite, this);
    pa_buffer_attr attr {};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferMs) * 1000, &voice.spec));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_playback(voice.stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        *error = ContextErrorLocked();
        return false;
    }
    return true;
}

// Waits until the server has taken the stream of the voice that plays. Called with the loop's lock held.
bool SndfileSoundPlayer::WaitForStreamLocked(QString* error)
{
    const bool answered = WaitLocked(
        [](SndfileSoundPlayer* self) {
            const pa_stream_state_t state = pa_stream_get_state(self->m_voice->stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        kServerWaitMs);
    if (pa_stream_get_state(m_voice->stream) == PA_STREAM_READY)
        return true;
    *error = answered ? ContextErrorLocked() : QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT));
    return false;
}

// Waits on the loop until `done` holds or `timeoutMs` has passed; returns whether it holds. Called with the lock
// held and a context made.
bool SndfileSoundPlayer::WaitLocked(bool (*done)(SndfileSoundPlayer*), int timeoutMs)
{
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool rang;
    } alarm { m_loop, false };
    // On the monotonic clock, so a wall clock set forward or back does not stretch or cut the wait.
    pa_time_event* event = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(timeoutMs) * 1000,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* alarm = static_cast<Alarm*>(data);
            alarm->rang = true;
            pa_threaded_mainloop_signal(alarm->loop, 0);
        },
        &alarm);
    if (event == nullptr)
        return done(this);
    while (!done(this) && !alarm.rang)
        pa_threaded_mainloop_wait(m_loop);
    pa_threaded_mainloop_get_api(m_loop)->time_free(event);
    return done(this);
}

QString SndfileSoundPlayer::ContextErrorLocked() const
{
    const int code = m_context != nullptr ? pa_context_errno(m_context) : PA_ERR_CONNECTIONREFUSED;
    return code != PA_OK ? QString::fromUtf8(pa_strerror(code)) : QString();
}

void SndfileSoundPlayer::DropContextLocked()
{
    if (m_context == nullptr)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

SndfileSoundPlayer::Voice* SndfileSoundPlayer::VoiceOfLocked(pa_stream* stream) const
{
    if (m_voice != nullptr && m_voice->stream == stream)
        return m_voice.get();
    if (m_prepared != nullptr && m_prepared->stream == stream)
        return m_prepared.get();
    return nullptr;
}

// Ends the voice's stream at once: what the server still holds of it is never heard.
void SndfileSoundPlayer::CloseVoiceLocked(Voice& voice)
{
    if (voice.stream != nullptr) {
        pa_stream_set_state_callback(voice.stream, nullptr, nullptr);
        pa_stream_set_write_callback(voice.stream, nullptr, nullptr);
        pa_stream_disconnect(voice.stream);
        pa_stream_unref(voice.stream);
        voice.stream = nullptr;
    }
    voice.source.reset();
}

void SndfileSoundPlayer::Close(const char* why)
{
    m_drainLimit.stop();
    const bool open = m_playing;
    m_playing = false;
    if (m_loop != nullptr && m_voice != nullptr) {
        pa_threaded_mainloop_lock(m_loop);
        CloseVoiceLocked(*m_voice);
        m_voice.reset();
        pa_threaded_mainloop_unlock(m_loop);
    }
    if (open)
        qCDebug(lcSound).noquote() << Stamp() << "close:" << why << m_path;
}

void SndfileSoundPlayer::OnContextState(pa_context* context, void* self)
{
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        qCDebug(lcSound).noquote() << Stamp() << "connected to" << pa_context_get_server(context);
    else if (!PA_CONTEXT_IS_GOOD(state))
        qCDebug(lcSound).noquote() << Stamp() << "no connection:" << pa_strerror(pa_context_errno(context));
    pa_threaded_mainloop_signal(static_cast<SndfileSoundPlayer*>(self)->m_loop, 0);
}

void SndfileSoundPlayer::OnStreamState(pa_stream* stream, void* data)
{
    auto* self = static_cast<SndfileSoundPlayer*>(data);
    pa_threaded_mainloop_signal(self->m_loop, 0);
    // A readied stream that fails is found out at its Play, which then opens the file again.
    if (self->m_voice == nullptr || stream != self->m_voice->stream || PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        return;
    const std::uint64_t play = self->m_voice->number;
    const QString error = self->ContextErrorLocked();
    QMetaObject::invokeMethod(
        self, [self, play, error] { self->StreamFailed(play, error); }, Qt::QueuedConnection);
}

void SndfileSoundPlayer::OnWrite(pa_stream* stream, std::size_t bytes, void* data)
{
    auto* self = static_cast<SndfileSoundPlayer*>(data);
    if (Voice* voice = self->VoiceOfLocked(stream))
        self->FeedLocked(*voice, bytes);
}

void SndfileSoundPlayer::FeedLocked(Voice& voice, std::size_t bytes)
{
    if (voice.sourceDone || voice.source == nullptr)
        return;
    const std::size_t frameBytes = std::size_t(voice.source->BytesPerFrame());
    bytes = bytes / frameBytes * frameBytes;
    while (bytes > 0) {
        void* buffer = nullptr;
        std::size_t room = bytes;
        if (pa_stream_begin_write(voice.stream, &buffer, &room) < 0 || buffer == nullptr)
            return;
        room = room / frameBytes * frameBytes;
        const qint64 got = room > 0 ? voice.source->Read(static_cast<char*>(buffer), qint64(room)) : 0;
        if (got <= 0) {
            pa_stream_cancel_write(voice.stream);
            voice.sourceDone = true;
            qCDebug(lcSound).noquote() << Stamp() << "end of data after" << voice.writtenBytes << "bytes";
            // A corked stream drains once it is uncorked and has played out.
            pa_operation_unref(pa_stream_drain(voice.stream, &SndfileSoundPlayer::OnDrained, this));
            const std::uint64_t play = voice.number;
            QMetaObject::invokeMethod(
                this, [this, play] { SourceDone(play); }, Qt::QueuedConnection);
            return;
        }
        if (pa_stream_write(voice.stream, buffer, std::size_t(got), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        if (!voice.firstDataLogged) {
            voice.firstDataLogged = true;
            qCDebug(lcSound).noquote() << Stamp() << "first data" << got << "bytes queued"
                                       << voice.sinceOpen.nsecsElapsed() / 1e6 << "ms after opening";
        }
        voice.writtenBytes += got;
        bytes -= std::min(bytes, std::size_t(got));
    }
}

void SndfileSoundPlayer::OnDrained(pa_stream* stream, int success, void* data)
{
    auto* self = static_cast<SndfileSoundPlayer*>(data);
    // A drain that did not succeed ends with the stream's failure, reported on its own.
    Voice* voice = self->VoiceOfLocked(stream);
    if (voice == nullptr || !success)
        return;
    const std::uint64_t play = voice->number;
    QMetaObject::invokeMethod(
        self, [self, play] { self->Drained(play); }, Qt::QueuedConnection);
}

// Whether the voice numbered `play` is the one that plays now (news of an earlier one comes too late to count).
bool SndfileSoundPlayer::Plays(std::uint64_t play) const
{
    return m_playing && m_voice != nullptr && m_voice->number == play;
}

void SndfileSoundPlayer::SourceDone(std::uint64_t play)
{
    if (Plays(play))
        m_drainLimit.start();
}

void SndfileSoundPlayer::Drained(std::uint64_t play)
{
    if (!Plays(play))
        return;
    Close("end");
    emit Finished();
}

void SndfileSoundPlayer::StreamFailed(std::uint64_t play, const QString& error)
{
    if (!Plays(play))
        return;
    qCDebug(lcSound).noquote() << Stamp() << "error:" << m_path << error;
    Close("audio error");
    ReportFailure(error.toStdString());
}

void SndfileSoundPlayer::CheckDrainLimit()
{
    if (!m_playing)
        return;
    Close("end (drain limit)");
    emit Finished();
}

} // namespace vlm
