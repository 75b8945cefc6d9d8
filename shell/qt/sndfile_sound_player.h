#pragma once

#include "core/sound_output.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

struct pa_channel_map;
struct pa_context;
struct pa_sample_spec;
struct pa_stream;
struct pa_threaded_mainloop;

namespace vlm {

class SndfileStream;

// Plays sound files on the sound server through libpulse (served by PulseAudio and by PipeWire alike), decoding
// them with libsndfile a buffer at a time on libpulse's own thread, so the calling (GUI) thread never decodes.
// An audio stream is open only while a sound plays or waits, readied, for its Play, so the server can suspend the
// device between sounds. A readied sound is a corked stream whose buffer is already filled: its Play is one
// uncork. The connection to the server is made again at a Play after the server has gone away, so sound comes
// back with it.
class SndfileSoundPlayer : public QObject, public SoundOutput {
    Q_OBJECT

public:
    // Plays on the server's default output, as libpulse finds the server (PULSE_SERVER, client.conf, the
    // user's runtime folder) at each connection. The mixers list the streams as "VLM" with the icon and
    // application id `desktopId` (the launcher's name, which is also its icon's), and restore their volume by it.
    explicit SndfileSoundPlayer(const QString& desktopId = QStringLiteral("vlm"), QObject* parent = nullptr);
    ~SndfileSoundPlayer() override;

    std::string Play(const std::string& path) override;
    void Prepare(const std::string& path) override;
    void DropPrepared() override;
    bool IsPlaying() const override;
    void Stop() override;

    // Whether a readied sound waits for its Play.
    bool HasPrepared() const { return m_prepared != nullptr; }

signals:
    // A sound has played to its end and its file and stream are closed (not sent after Stop or a failure).
    void Finished();

private:
    // One sound on its way to the server: its decoder and its stream.
    struct Voice;

    std::unique_ptr<Voice> OpenVoice(const QString& path, QString* error);
    bool BeginConnectLocked(QString* error);
    bool Connect(QString* error);
    bool CreateStreamLocked(Voice& voice, bool corked, QString* error);
    bool WaitForStreamLocked(QString* error);
    bool WaitLocked(bool (*done)(SndfileSoundPlayer*), int timeoutMs);
    QString ContextErrorLocked() const;
    void DropContextLocked();
    Voice* VoiceOfLocked(pa_stream* stream) const;
    void Close(const char* why);
    static void CloseVoiceLocked(Voice& voice);

    // libpulse callbacks: they run on libpulse's thread with its lock held.
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);
    void FeedLocked(Voice& voice, std::size_t bytes);

    // Run on the player's thread through its event queue, for the Play numbered `play`.
    bool Plays(std::uint64_t play) const;
    void SourceDone(std::uint64_t play);
    void Drained(std::uint64_t play);
    void StreamFailed(std::uint64_t play, const QString& error);
    void CheckDrainLimit();

    QByteArray m_desktopId;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;

    // Set on the player's thread with the loop's lock held; their streams and decoders are the loop's.
    std::unique_ptr<Voice> m_voice; // the sound that plays
    std::unique_ptr<Voice> m_prepared; // the sound readied for the next Play
    std::uint64_t m_lastVoice = 0;

    // The player's thread only.
    bool m_playing = false;
    QString m_path;
    QTimer m_drainLimit;
    QElapsedTimer m_sincePlay;
};

} // namespace vlm
