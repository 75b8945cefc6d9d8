// The sound bank as the build leaves it in the program folder, read back through libsndfile.
#include "tests/sounds/wav_reader.h"

#include "core/sounds.h"
#include "tests/utf16.h"
#include "tools/synth/md5.h"
#include "tools/synth/temple_bell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kMaxPeak = 0.8912509; // -1 dBFS
constexpr double kQuietestPeak = 0.25; // -12 dBFS: anything softer is a broken render
constexpr double kSilence = 0.001; // -60 dBFS
constexpr double kAudible = 0.01; // -40 dBFS

// One parameter row of SoundFileTest: testName becomes the gtest case name, relativePath is
// resolved by PathOf, and minSeconds and maxSeconds bracket the file's duration in seconds.
struct SoundCase {
    std::string testName;
    std::string relativePath;
    double minSeconds;
    double maxSeconds;
};

// Without this overload gtest would print the struct as raw bytes in failure messages; the
// relative path identifies the file instead.
void PrintTo(const SoundCase& sound, std::ostream* out)
{
    *out << sound.relativePath;
}

std::vector<SoundCase> AllSounds()
{
    // TempleBellTest reads these same two BellList entries, index 0 and index kBellsPerReminder,
    // as its single strike and its peal.
    std::vector<SoundCase> cases {
        { "bell1", std::string(vlm::BellList[0]), 9.0, 11.0 },
        { "bell3", std::string(vlm::BellList[vlm::kBellsPerReminder]), 15.0, 17.0 },
    };
    for (int i = 0; i < vlm::kMusicCount; ++i) {
        // This pads the number to two digits so case names sort in order: i = 7 gives "prelude07"
        // and i = 12 gives "prelude12".
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        cases.push_back({ "prelude" + number, std::string(vlm::MusicList[i]), 60.0, 110.0 });
    }
    return cases;
}

std::string PathOf(const std::string& relativePath)
{
    // Relative paths are used exactly as BellList and MusicList spell them, joined to the program
    // folder with a forward slash.
    return std::string(VLM_PROGRAM_DIR) + "/" + relativePath;
}

double Rms(const std::vector<double>& samples, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += samples[i] * samples[i];
    // An empty range returns 0 instead of dividing by zero, and Db turns that 0 into -240 dB.
    return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

double Db(double level)
{
    // The clamp keeps silence finite at -240 dB instead of log10(0). This is amplitude dB, so a
    // level of 0.5 gives about -6 dB.
    return 20.0 * std::log10(std::max(level, 1e-12));
}

// RMS level in dB of consecutive frames of `frameSeconds`.
std::vector<double> EnvelopeDb(const WavData& wav, double frameSeconds)
{
    // The frame length in samples is truncated, so 0.05 s at 22050 Hz gives 1102 samples. The loop
    // condition drops a trailing partial frame.
    const auto frame = static_cast<std::size_t>(frameSeconds * wav.info.samplerate);
    std::vector<double> envelope;
    for (std::size_t begin = 0; begin + frame <= wav.samples.size(); begin += frame)
        envelope.push_back(Db(Rms(wav.samples, begin, begin + frame)));
    return envelope;
}

class SoundFileTest : public testing::TestWithParam<SoundCase> {
protected:
    void SetUp() override
    {
        // Each parameter rereads its file. A failed ASSERT in SetUp skips the test body, so the
        // tests never index into an empty sample vector.
        m_wav = ReadWav(PathOf(GetParam().relativePath));
        ASSERT_TRUE(m_wav.opened) << "libsndfile cannot read " << PathOf(GetParam().relativePath);
        ASSERT_FALSE(m_wav.samples.empty());
    }

    WavData m_wav;
};

TEST_P(SoundFileTest, IsMono16BitPcmOfTheRightLength)
{
    EXPECT_EQ(m_wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(m_wav.info.channels, 1);
    EXPECT_TRUE(m_wav.info.samplerate == 22050 || m_wav.info.samplerate == 44100) << m_wav.info.samplerate;
    EXPECT_GE(m_wav.Seconds(), GetParam().minSeconds);
    EXPECT_LE(m_wav.Seconds(), GetParam().maxSeconds);
}

TEST_P(SoundFileTest, PeaksBelowMinusOneDecibelYetIsClearlyAudible)
{
    double peak = 0.0;
    for (const double s : m_wav.samples)
        peak = std::max(peak, std::abs(s));
    // The peak must lie between -12 and -1 dBFS, and the whole file's RMS must be at least -40 dB.
    EXPECT_LE(peak, kMaxPeak);
    EXPECT_GE(peak, kQuietestPeak);
    EXPECT_GE(Db(Rms(m_wav.samples, 0, m_wav.samples.size())), -40.0);
}

TEST_P(SoundFileTest, SoundsAtOnceWithoutAClickAtEitherEnd)
{
    const auto& s = m_wav.samples;
    // Both end samples must be within -60 dBFS, so starting or cutting the file causes no step.
    // The first sample at -40 dBFS or louder must come within 5 ms.
    EXPECT_LE(std::abs(s.front()), kSilence);
    EXPECT_LE(std::abs(s.back()), kSilence);
    const auto firstAudible
        = std::find_if(s.begin(), s.end(), [](double x) { return std::abs(x) >= kAudible; }) - s.begin();
    EXPECT_LE(static_cast<double>(firstAudible) / m_wav.info.samplerate, 0.005);

    // The sound fades out: its last half second lies far below its loudest second.
    const auto rate = static_cast<std::size_t>(m_wav.info.samplerate);
    double loudest = 0.0;
    // This finds the loudest one-second RMS window, stepping a quarter second at a time. Against
    // it, the last half second must be 30 dB down and the last 20 ms (rate / 50) below -60 dB.
    for (std::size_t begin = 0; begin + rate <= s.size(); begin += rate / 4)
        loudest = std::max(loudest, Rms(s, begin, begin + rate));
    EXPECT_LE(Db(Rms(s, s.size() - rate / 2, s.size())), Db(loudest) - 30.0);
    EXPECT_LE(Db(Rms(s, s.size() - rate / 50, s.size())), -60.0);
}

// The lambda names each instance by testName, so a case reads like
// Bank/SoundFileTest.SoundsAtOnceWithoutAClickAtEitherEnd/prelude03.
INSTANTIATE_TEST_SUITE_P(Bank, SoundFileTest, testing::ValuesIn(AllSounds()),
    [](const testing::TestParamInfo<SoundCase>& info) { return info.param.testName; });

TEST(SoundBank, EveryFileHasItsOwnContent)
{
    std::set<std::uint64_t> hashes;
    for (const SoundCase& sound : AllSounds()) {
        const WavData wav = ReadWav(PathOf(sound.relativePath));
        ASSERT_TRUE(wav.opened) << sound.relativePath;
        // A 64-bit xor-then-multiply hash runs over every sample. Identical sample data gives
        // identical hashes, and insert returning false flags the repeat.
        std::uint64_t hash = 0xCBF29CE484222325ULL;
        for (const double s : wav.samples) {
            // Scaling by 32768 and masking recovers the 16-bit two's-complement value, so a sample
            // of -1/32768 becomes 0xFFFF.
            hash ^= static_cast<std::uint64_t>(std::llround(s * 32768.0) & 0xFFFF);
            hash *= 0x100000001B3ULL;
        }
        EXPECT_TRUE(hashes.insert(hash).second) << sound.relativePath << " repeats another file";
    }
}

// What every download ships and the installers check: exactly the files the program plays, each once, with the digest
// of the file the build wrote.
TEST(SoundBank, ManifestListsEveryFileThePlayerOpensWithItsDigest)
{
    std::ifstream manifest(VLM_SOUND_MANIFEST, std::ios::binary);
    ASSERT_TRUE(manifest) << VLM_SOUND_MANIFEST;
    std::multiset<std::string> listed;
    std::string line;
    while (std::getline(manifest, line)) {
        // Each line has 32 hex digits, two spaces, then the file name. A length above 34
        // guarantees the name is not empty.
        ASSERT_GT(line.size(), 34u) << line;
        ASSERT_EQ(line.substr(32, 2), "  ") << line;
        const std::string name = line.substr(34);
        listed.insert(name);
        EXPECT_EQ(vlm::synth::Md5HexOfFile(PathOf(name)), line.substr(0, 32)) << name;
    }
    std::set<std::string> played(vlm::BellList.begin(), vlm::BellList.end());
    played.insert(vlm::MusicList.begin(), vlm::MusicList.end());
    // The played names are collapsed into a set and the listed names kept as a multiset. The
    // comparison therefore fails on a name listed twice, as well as on missing or extra files.
    EXPECT_EQ(listed, std::multiset<std::string>(played.begin(), played.end()));
}

using vlm::test::Utf16;

TEST(MusicCatalogue, TitlesAscendInUtf16OrderAndFitTheirSlots)
{
    const std::u16string prefix = u"Music/";
    const std::u16string suffix = u".wav";
    std::u16string previous;
    for (const std::string_view path : vlm::MusicList) {
        const std::u16string wide = Utf16(path);
        // The whole path, prefix and suffix included, must fit in 39 UTF-16 code units.
        EXPECT_LE(wide.size(), 39u) << path;
        ASSERT_TRUE(wide.starts_with(prefix) && wide.ends_with(suffix)) << path;
        const std::u16string title = wide.substr(prefix.size(), wide.size() - prefix.size() - suffix.size());
        EXPECT_FALSE(title.empty());
        // u16string compares code unit by code unit. The strict less-than also rejects repeats,
        // and the empty initial previous sorts below any non-empty title.
        EXPECT_LT(previous, title) << path << " is out of order or repeats a title";
        previous = title;
    }
}

// This is an in-place radix-2 FFT, and the size must be a power of two. The first loop swaps each
// index with its bit reversal: for n = 8, index 1 (001) swaps with 4 (100).
void Fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    // j follows the bit-reversed i by adding one from the top bit down: clear the leading ones,
    // then set the next bit.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterflies of length 2, 4, … n combine pairs using the twiddle factor w, which advances by
    // e^(-2πi/length) on each step.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

class TempleBellTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_single = ReadWav(PathOf(std::string(vlm::BellList[0])));
        m_peal = ReadWav(PathOf(std::string(vlm::BellList[vlm::kBellsPerReminder])));
        ASSERT_TRUE(m_single.opened && m_peal.opened);
    }

    WavData m_single;
    WavData m_peal;
};

TEST_F(TempleBellTest, StrongestPartialIsThePrimeWithInharmonicPartialsAbove)
{
    // About 1.5 s of the ringing just after the strike, Hann-windowed.
    constexpr std::size_t kSize = 32768;
    const double rate = m_single.info.samplerate;
    // The analysis skips the first quarter second of the strike. 32768 samples span about 1.49 s
    // at 22050 Hz.
    const auto begin = static_cast<std::size_t>(0.25 * rate);
    ASSERT_GE(m_single.samples.size(), begin + kSize);
    std::vector<std::complex<double>> bins(kSize);
    for (std::size_t i = 0; i < kSize; ++i) {
        // The Hann window tapers both ends of the block to zero, which limits spectral leakage
        // around strong partials.
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
        bins[i] = m_single.samples[begin + i] * window;
    }
    Fft(bins);
    std::vector<double> magnitude(kSize / 2);
    for (std::size_t i = 0; i < magnitude.size(); ++i)
        magnitude[i] = std::abs(bins[i]);
    // The bin spacing is about 0.67 Hz at 22050 Hz or 1.35 Hz at 44100 Hz, so the 1.5 Hz tolerance
    // allows roughly one to two bins.
    const double binHz = rate / kSize;
    const auto strongest = std::max_element(magnitude.begin(), magnitude.end()) - magnitude.begin();
    EXPECT_NEAR(static_cast<double>(strongest) * binHz, vlm::synth::TempleBell::kPrimeHz, 1.5);

    // Partials that stand out within 30 dB of the prime and lie off its whole multiples.
    const double floor = magnitude[strongest] * std::pow(10.0, -30.0 / 20.0);
    const auto halfWidth = static_cast<std::ptrdiff_t>(8.0 / binHz);
    int inharmonic = 0;
    // A peak counts only if it stands above the floor and is the maximum within ±8 Hz. Its ratio
    // to the prime must be at least 0.05 away from a whole number: 2.4 counts, 2.03 does not.
    for (std::ptrdiff_t i = strongest + halfWidth; i < static_cast<std::ptrdiff_t>(2000.0 / binHz); ++i) {
        const auto from = magnitude.begin() + (i - halfWidth);
        if (magnitude[i] < floor || *std::max_element(from, from + 2 * halfWidth + 1) != magnitude[i])
            continue;
        const double ratio = static_cast<double>(i) / static_cast<double>(strongest);
        if (std::abs(ratio - std::round(ratio)) > 0.05)
            ++inharmonic;
    }
    EXPECT_GE(inharmonic, 4);
}

TEST_F(TempleBellTest, FallsSixtyDecibelsInAboutTheDesignedTime)
{
    const std::vector<double> envelope = EnvelopeDb(m_single, 0.05);
    const auto loudest = std::max_element(envelope.begin(), envelope.end()) - envelope.begin();
    std::ptrdiff_t last = loudest;
    // last is the final 50 ms frame still within 60 dB of the loudest one. The frame distance
    // times 0.05 gives seconds, compared against kDecaySeconds with a tolerance of 1 s.
    for (std::ptrdiff_t i = loudest; i < static_cast<std::ptrdiff_t>(envelope.size()); ++i)
        if (envelope[i] >= envelope[loudest] - 60.0)
            last = i;
    EXPECT_NEAR(static_cast<double>(last - loudest) * 0.05, vlm::synth::TempleBell::kDecaySeconds, 1.0);
}

TEST_F(TempleBellTest, PealStrikesThreeTimesThreeSecondsApart)
{
    const std::vector<double> envelope = EnvelopeDb(m_peal, 0.05);
    std::vector<double> onsets;
    double previous = -120.0;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        // An onset is a frame above -40 dB that rose at least 10 dB over the frame before.
        // previous starts at -120, so a loud first frame counts, and the 0.06 s tolerance allows
        // about one frame of slack.
        if (envelope[i] > -40.0 && envelope[i] - previous >= 10.0)
            onsets.push_back(static_cast<double>(i) * 0.05);
        previous = envelope[i];
    }
    ASSERT_EQ(onsets.size(), static_cast<std::size_t>(vlm::synth::TempleBell::kPealStrokes));
    for (std::size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], static_cast<double>(i) * vlm::synth::TempleBell::kPealSpacingSeconds, 0.06);
}

} // namespace
