/*
 * Wraps the system's media control interface for the "waveaudio" device: a device is opened by
 * file and alias, sought to its start and cued, played with an optional notification window, then
 * stopped and closed by its ID. Error codes become text through the layer's own error strings.
 */
#include "shell/win32/mci_media_layer.h"

#include "core/system.h"

namespace vlm::win32 {

// Opens and closes the device and an output stream once: their first use costs a few hundred milliseconds under
// Wine, which would delay the first sound by as much.
void MciMediaLayer::WarmUp()
{
    MCI_OPEN_PARMSW open {};
    open.lpstrDeviceType = L"waveaudio";
    if (mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&open)) == 0)
        mciSendCommandW(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
    // Stereo 16-bit PCM at 44100 Hz: each block is 2 channels × 2 bytes = 4 bytes, so 44100 × 4 =
    // 176400 bytes a second.
    WAVEFORMATEX format { WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0 };
    HWAVEOUT output = nullptr;
    if (waveOutOpen(&output, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
        waveOutClose(output);
}

MCIERROR MciMediaLayer::Open(const std::wstring& file, const std::wstring& alias, MCIDEVICEID* device)
{
    MCI_OPEN_PARMSW open {};
    open.lpstrDeviceType = L"waveaudio";
    open.lpstrElementName = file.c_str();
    open.lpstrAlias = alias.c_str();
    const MCIERROR error = mciSendCommandW(
        0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&open));
    *device = error == 0 ? open.wDeviceID : 0;
    return error;
}

void MciMediaLayer::Ready(MCIDEVICEID device)
{
    mciSendCommandW(device, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, 0);
    MCI_GENERIC_PARMS cue {};
    mciSendCommandW(device, MCI_CUE, MCI_WAVE_OUTPUT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&cue));
}

MCIERROR MciMediaLayer::Play(MCIDEVICEID device, HWND notify)
{
    MCI_PLAY_PARMS play {};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(notify);
    // Without MCI_WAIT this returns at once; with a window, MCI_NOTIFY has MM_MCINOTIFY sent to it
    // when the play ends.
    return mciSendCommandW(device, MCI_PLAY, notify ? MCI_NOTIFY : 0, reinterpret_cast<DWORD_PTR>(&play));
}

void MciMediaLayer::Stop(MCIDEVICEID device)
{
    mciSendCommandW(device, MCI_STOP, MCI_WAIT, 0);
}

void MciMediaLayer::Close(MCIDEVICEID device)
{
    mciSendCommandW(device, MCI_CLOSE, MCI_WAIT, 0);
}

std::string MciMediaLayer::ErrorText(MCIERROR error)
{
    wchar_t text[MAXERRORLENGTH] {};
    // Both a failed lookup and an empty text give the fallback.
    if (!mciGetErrorStringW(error, text, MAXERRORLENGTH) || text[0] == L'\0')
        return "Unknown error code";
    return sys::Narrow(text);
}

} // namespace vlm::win32
