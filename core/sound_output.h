#pragma once

#include <functional>
#include <string>
#include <utility>

namespace vlm {

// Plays one sound file at a time without waiting. Every call comes from, and every report goes to, the thread that
// owns the output (the program's one user-interface thread).
class SoundOutput {
public:
    using FailureHandler = std::function<void(const std::string& error)>;

    virtual ~SoundOutput() = default;

    // Cuts off the sound still playing, then starts `path` from its beginning: the sound readied by a Prepare of the
    // same path when there is one, else the file opened now (a prepared sound of another path is dropped unheard).
    // Returns the failure's own text (the decoder's or the audio layer's, "Unknown error code" when there is none),
    // or an empty string when the sound started or is being started in the background.
    virtual std::string Play(const std::string& path) = 0;

    // Readies `path` to start at once at the Play that follows, shortly: opened, decoded and handed to the audio
    // layer, held silent. It replaces an earlier prepared sound and leaves the one playing alone. A failure is
    // held back for the Play, so the user hears of it at the cue's second and not before. Outputs that can't
    // prepare do nothing here.
    virtual void Prepare(const std::string& path) { (void)path; }
    // Closes a prepared sound unheard; does nothing when none is prepared.
    virtual void DropPrepared() { }

    // True from a successful Play until the sound has ended, failed or been stopped.
    virtual bool IsPlaying() const = 0;

    // Cuts the sound off at once and closes its file and audio stream (a prepared one stays); does nothing when
    // nothing plays.
    virtual void Stop() = 0;

    // Who hears of a sound that fails after Play returned (a stream cut off mid-sound, an open that failed in the
    // background). The handler runs on the output's thread, never inside Play, Prepare or Stop.
    void SetFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }

protected:
    // Hands a failure found after Play returned to the failure handler.
    void ReportFailure(const std::string& error) const
    {
        if (m_onFailure)
            m_onFailure(error);
    }

private:
    FailureHandler m_onFailure;
};

} // namespace vlm
