/*
 * Checks the libsndfile sound player against a real PulseAudio server. Each test writes tone files
 * with libsndfile, records a sink's monitor with parec, and labels the recording in 20 ms windows
 * by loudness and by Goertzel energy at 440 and 880 Hz. It then merges the windows into runs, so a
 * test can assert what was heard and for how long. Tests on the shared sink skip unless
 * initTestCase found VLM_TEST_SINK set and pactl answering. The server tests instead start a
 * private server in a temporary folder, point this process at it through PULSE_SERVER, and kill
 * and restart it as a crash would.
 */
#include "shell/qt/sndfile_sound_player.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int kMonitorRate = 44100;
// 44100 / 50 = 882 samples per window, at the recorder's rate and never at a sound file's own
// rate.
constexpr int kWindow = kMonitorRate / 50; // 20 ms of the recording
// As a fraction of full scale this is about 9830 at the peak and about 6950 RMS in 16-bit samples,
// far above the silence threshold of 200 that Classify uses.
constexpr double kAmplitude = 0.3;

using Wave = std::function<double(double seconds)>;

Wave Tone(double hz)
{
    // The returned function takes time in seconds, so one tone can be sampled at any file rate.
    return [hz](double t) { return kAmplitude * std::sin(2 * std::numbers::pi * hz * t); };
}

// Writes `seconds` of `wave` to every channel of a new sound file.
bool WriteSound(const QString& path, double seconds, const Wave& wave, int rate = 44100, int channels = 1,
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // encodeName gives the path as file system bytes; sf_strerror with no handle reports why the
    // open failed.
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        qWarning() << "cannot write" << path << sf_strerror(nullptr);
        return false;
    }
    // Truncates toward zero: 0.3 s at 44100 Hz is 13230 frames.
    const auto frames = sf_count_t(seconds * rate);
    std::vector<double> frame(static_cast<std::size_t>(channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        // Every channel gets the same sample, so any downmix or remix still carries the same tone.
        std::fill(frame.begin(), frame.end(), wave(double(i) / rate));
        sf_writef_double(file, frame.data(), 1);
    }
    // The result reflects only whether the close succeeded.
    return sf_close(file) == 0;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unopenable file reads as an empty array, indistinguishable from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Writing an empty array still creates or truncates the file and returns true, since 0 bytes
    // written equals the size.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs a tool and returns its trimmed standard output even on failure. exitCode becomes -1 if the
// tool fails to start within 5 s, runs past 10 s or does not exit normally.
QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool done = process.waitForStarted(5000) && process.waitForFinished(10000);
    if (exitCode != nullptr)
        *exitCode = done && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString SinkInputs()
{
    // Prints one line per open playback stream on the default server, so an empty result means no
    // stream is open.
    return RunTool(
        QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") });
}

// Records what reaches the test sink, as the sound server mixes it, in mono at 44.1 kHz.
class MonitorRecorder {
public:
    // Records `sink` (the shared test sink by default) on the server that `environment` names.
    bool Start(const QString& sink = qEnvironmentVariable("VLM_TEST_SINK"),
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        // PulseAudio names the capture source of a sink by appending ".monitor".
        const QString source = sink + QStringLiteral(".monitor");
        m_process.setProcessEnvironment(environment);
        // Raw little-endian 16-bit mono at kMonitorRate, so the bytes become qint16 samples
        // directly and Classify's window sizes hold. The 10 ms latency keeps timing tight.
        m_process.start(QStringLiteral("parec"),
            { QStringLiteral("-d"), source, QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=%1").arg(kMonitorRate), QStringLiteral("--channels=1"),
                QStringLiteral("--latency-msec=10") });
        // kMonitorRate / 5 bytes is 8820 bytes, 4410 samples, about 100 ms of mono audio already
        // flowing before the test plays anything.
        if (!m_process.waitForStarted(5000))
            return false;
        // Silence flows from the monitor as soon as the recording runs; wait for some so nothing is missed.
        return QTest::qWaitFor([this] { return m_process.bytesAvailable() >= kMonitorRate / 5; }, 5000);
    }

    std::vector<qint16> Stop()
    {
        // Reads what is buffered before killing parec, so everything captured up to now is kept.
        const QByteArray bytes = m_process.readAll();
        m_process.kill();
        m_process.waitForFinished(5000);
        // The division drops an odd trailing byte.
        std::vector<qint16> samples(static_cast<std::size_t>(bytes.size()) / sizeof(qint16));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
        return samples;
    }

private:
    QProcess m_process;
};

// Returns the squared magnitude of one frequency bin over n samples at kMonitorRate. Over 882
// samples, 440 Hz spans 8.8 cycles and 880 Hz 17.6, so neither lands exactly on a bin and some
// energy leaks out.
double Goertzel(const qint16* x, int n, double hz)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kMonitorRate);
    double s1 = 0;
    double s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Standard Goertzel power from the last two states, with no need for the complex output.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// What each 20 ms of a recording holds: 0 for silence, 440 or 880 for that tone, -1 for anything else.
std::vector<int> Classify(const std::vector<qint16>& samples)
{
    std::vector<int> labels;
    // A trailing partial window is dropped, so a recording shorter than 882 samples yields no
    // labels.
    for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        const qint16* x = samples.data() + start;
        double energy = 0;
        for (int i = 0; i < kWindow; ++i)
            energy += double(x[i]) * x[i];
        // RMS below 200 on the 16-bit scale counts as silence.
        if (std::sqrt(energy / kWindow) < 200) {
            labels.push_back(0);
            continue;
        }
        // A pure tone puts about N/2 times the window's energy in its Goertzel bin.
        const double scale = energy * kWindow / 2;
        // Needing half the ideal power absorbs the leakage of a non-integer cycle count. The 440
        // Hz test runs first, so a window passing both counts as 440.
        if (Goertzel(x, kWindow, 440) > 0.5 * scale)
            labels.push_back(440);
        else if (Goertzel(x, kWindow, 880) > 0.5 * scale)
            labels.push_back(880);
        else
            labels.push_back(-1);
    }
    return labels;
}

struct Run {
    int label;
    int windows;
};

// The recording as runs of one label, ignoring runs shorter than 60 ms (the joins between sounds).
std::vector<Run> Runs(const std::vector<int>& labels)
{
    // First pass merges each stretch of identical labels into one run.
    std::vector<Run> raw;
    for (int label : labels) {
        if (!raw.empty() && raw.back().label == label)
            ++raw.back().windows;
        else
            raw.push_back({ label, 1 });
    }
    std::vector<Run> runs;
    for (const Run& run : raw) {
        // Runs under 3 windows (60 ms) are dropped.
        if (run.windows < 3)
            continue;
        // Neighbours split by a dropped run join up again. For labels 440×10, -1×2, 440×10, the
        // result is one run of 440×20.
        if (!runs.empty() && runs.back().label == run.label)
            runs.back().windows += run.windows;
        else
            runs.push_back(run);
    }
    return runs;
}

QString Describe(const std::vector<Run>& runs)
{
    QStringList parts;
    for (const Run& run : runs)
        parts << QStringLiteral("%1 Hz x %2 ms").arg(run.label).arg(run.windows * 20);
    return parts.join(QStringLiteral(", "));
}

// A PulseAudio server of the test's own with one null sink, which the test may kill and start again at will.
class PrivateServer {
public:
    static constexpr const char* kSink = "vlm_private";

    explicit PrivateServer(const QString& folder)
        : m_folder(folder)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        // Every pactl and parec started with this environment talks only to this server through
        // its own unix socket.
        m_environment.insert(QStringLiteral("PULSE_SERVER"), Address());
        m_environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder + QStringLiteral("/runtime"));
        m_environment.insert(QStringLiteral("PULSE_STATE_PATH"), folder + QStringLiteral("/state"));
    }
    ~PrivateServer() { Kill(); }

    // The same socket path that Start loads module-native-protocol-unix on.
    QString Address() const { return QStringLiteral("unix:") + m_folder + QStringLiteral("/native"); }
    const QProcessEnvironment& Environment() const { return m_environment; }

    // Starts the server and waits until it answers.
    bool Start()
    {
        // The runtime and state folders are created before each start, so a restart in the same
        // folder works.
        QDir().mkpath(m_folder + QStringLiteral("/runtime"));
        QDir().mkpath(m_folder + QStringLiteral("/state"));
        m_process.setProcessEnvironment(m_environment);
        // Appends, so the log keeps the output of every start after a kill.
        m_process.setStandardErrorFile(m_folder + QStringLiteral("/server.log"), QIODevice::Append);
        // -n skips the default configuration, so only the socket and one stereo 44.1 kHz null sink
        // load. The idle and exit options keep the server up until the test kills it.
        m_process.start(QStringLiteral("pulseaudio"),
            { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr"),
                QStringLiteral("--load=module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(m_folder),
                QStringLiteral("--load=module-null-sink sink_name=%1 rate=44100 channels=2").arg(kSink) });
        if (!m_process.waitForStarted(5000))
            return false;
        // Polls pactl info for up to 10 s until the server answers, then makes the null sink the
        // default so player streams land on it.
        return QTest::qWaitFor([this] { return Pactl({ QStringLiteral("info") }); }, 10000)
            && Pactl({ QStringLiteral("set-default-sink"), QLatin1String(kSink) });
    }

    // Ends the server at once, as a crash would.
    void Kill()
    {
        // Does nothing if the server is not running, so the destructor is harmless after an
        // explicit Kill or a failed start.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool Pactl(const QStringList& arguments) const
    {
        int exitCode = -1;
        RunTool(QStringLiteral("pactl"), arguments, &exitCode, m_environment);
        return exitCode == 0;
    }

private:
    QString m_folder;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

// Points this process's sound clients at another server for as long as it lives.
class ServerAddressOverride {
public:
    // Records whether the variable was set at all, so an unset variable is unset again rather than
    // restored as empty.
    explicit ServerAddressOverride(const QString& address)
        : m_old(qgetenv("PULSE_SERVER"))
        , m_had(qEnvironmentVariableIsSet("PULSE_SERVER"))
    {
        // Only sound clients created after this see the new address, which is why the tests build
        // the player after the override.
        qputenv("PULSE_SERVER", address.toLocal8Bit());
    }
    ~ServerAddressOverride()
    {
        // Restores the earlier value when the override goes out of scope.
        if (m_had)
            qputenv("PULSE_SERVER", m_old);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Plays through the sound output's own interface, with the test's texts.
QString Play(vlm::SndfileSoundPlayer& player, const QString& path)
{
    // An empty result means the sound started; any other text is the reason it could not play.
    return QString::fromStdString(player.Play(path.toStdString()));
}

} // namespace

// QSKIP returns from the function it is written in, so this is a macro and not a helper.
#define REQUIRE_SERVER()                                                                                               \
    if (!m_server)                                                                                                     \
    QSKIP("no sound server reachable: needs PULSE_SERVER and VLM_TEST_SINK as scripts/services.sh sets them")

class SoundPlayerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void badFile_data();
    void badFile();
    void toneArrives_data();
    void toneArrives();
    void stopCutsOff();
    void replayRestartsFromTheBeginning();
    void readiedAhead_data();
    void readiedAhead();
    void mixerKnowsTheProgramAndKeepsItsVolume();
    void soundComesBackWithTheServer_data();
    void soundComesBackWithTheServer();

private:
    // Fixtures live in m_dir, which lasts the whole test case, so files written by a data function
    // remain for its test.
    QString Fixture(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // Set only by initTestCase; REQUIRE_SERVER checks it.
    bool m_server = false;
};

void SoundPlayerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    int exitCode = -1;
    // pactl runs only when the sink variable is set, otherwise exitCode stays -1 and m_server
    // false. It uses this process's environment, so whatever PULSE_SERVER names is probed.
    if (!qEnvironmentVariable("VLM_TEST_SINK").isEmpty())
        RunTool(QStringLiteral("pactl"), { QStringLiteral("info") }, &exitCode);
    m_server = exitCode == 0;
}

void SoundPlayerTest::badFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // part of the error text; empty: any text, or plays what is there

    // The valid file that the corrupt variants below are built from.
    QVERIFY(WriteSound(Fixture("good.wav"), 0.3, Tone(440)));
    const QByteArray good = ReadAll(Fixture("good.wav"));

    WriteBytes(Fixture("empty.wav"), {});
    QByteArray noise(4096, Qt::Uninitialized);
    // Bytes come from a fixed formula of the index, so the same file is written on every run.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) * 2654435761u >> 24);
    WriteBytes(Fixture("noise.wav"), noise);
    // Only the first 30 bytes of the valid file.
    WriteBytes(Fixture("cut.wav"), good.left(30));
    // RIFF and data chunk sizes claiming nearly 4 GiB in front of 0.3 s of samples.
    QByteArray huge = good;
    const char claim[4] = { char(0xf0), char(0xff), char(0xff), char(0xff) };
    // Offset 4 holds the RIFF chunk size.
    huge.replace(4, 4, claim, 4);
    // The data chunk's size field follows its four-letter "data" tag.
    huge.replace(huge.indexOf("data") + 4, 4, claim, 4);
    WriteBytes(Fixture("huge.wav"), huge);
    // A directory with a sound file's name.
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.wav"));
    // Nothing ever opens the FIFO for writing; the row expects a not-regular-file error from the
    // player.
    QCOMPARE(::mkfifo(QFile::encodeName(Fixture("fifo.wav")).constData(), 0600), 0);

    // Rows with an empty expectation accept any error or a short playback.
    QTest::newRow("0 bytes") << Fixture("empty.wav") << QString();
    QTest::newRow("random bytes") << Fixture("noise.wav") << QString();
    QTest::newRow("cut off mid-header") << Fixture("cut.wav") << QString();
    QTest::newRow("header claims gigabytes") << Fixture("huge.wav") << QString();
    QTest::newRow("directory") << Fixture("folder.wav") << QStringLiteral("Is a directory");
    QTest::newRow("FIFO") << Fixture("fifo.wav") << QStringLiteral("Not a regular file");
    QTest::newRow("missing") << Fixture("none.wav") << QStringLiteral("No such file");
}

void SoundPlayerTest::badFile()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);

    vlm::SndfileSoundPlayer player;
    bool fired = false;
    // Together with the wait at the end, keeps the event loop running for at least a second after
    // the Play, so anything the player does later with a bad file happens inside this test.
    QTimer::singleShot(1000, this, [&fired] { fired = true; });

    const QString error = Play(player, path);
    qInfo() << QTest::currentDataTag() << "->" << (error.isEmpty() ? QStringLiteral("(plays)") : error);
    if (error.isEmpty()) {
        QVERIFY2(expected.isEmpty(), "a file that cannot be played was reported as playing");
        // Plays the little that is there, not what the header claims.
        QTRY_VERIFY_WITH_TIMEOUT(!player.IsPlaying(), 5000);
    } else {
        // A refused file must leave nothing playing.
        QVERIFY(!player.IsPlaying());
        if (!expected.isEmpty())
            QVERIFY2(error.contains(expected), qPrintable(error));
    }
    QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
}

void SoundPlayerTest::toneArrives_data()
{
    QTest::addColumn<QString>("path");

    const struct {
        const char* name;
        int rate;
        int channels;
        int format;
    } rows[] = {
        { "mono 44100 Hz 16-bit", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "stereo 48000 Hz float", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "6 channels 22050 Hz", 22050, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "40 channels, remixed", 44100, 40, SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "500000 Hz, resampled", 500000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
    };
    for (const auto& row : rows) {
        // Named by rate and channel count, which differ across every row, so no row overwrites
        // another's file.
        const QString path = Fixture(QStringLiteral("tone-%1-%2.wav").arg(row.rate).arg(row.channels));
        // One second of 440 Hz in each layout; the 40-channel and 500 kHz rows need the server to
        // remix or resample.
        QVERIFY(WriteSound(path, 1.0, Tone(440), row.rate, row.channels, row.format));
        QTest::newRow(row.name) << path;
    }
}

void SoundPlayerTest::toneArrives()
{
    REQUIRE_SERVER();
    QFETCH(QString, path);

    vlm::SndfileSoundPlayer player;
    QSignalSpy finished(&player, &vlm::SndfileSoundPlayer::Finished);
    MonitorRecorder recorder;
    // Started first so the silence before the tone is in the recording.
    QVERIFY(recorder.Start());
    QCOMPARE(Play(player, path), QString());
    QVERIFY(player.IsPlaying());
    QVERIFY2(!SinkInputs().isEmpty(), "no stream while playing");
    QVERIFY(finished.wait(5000));
    QVERIFY(!player.IsPlaying());
    // The stream must close within 2 s of Finished rather than stay open on the server.
    QTRY_COMPARE_WITH_TIMEOUT(SinkInputs(), QString(), 2000);
    // Extra silence so the closing silent run reaches the 3 windows Runs keeps.
    QTest::qWait(300);

    const std::vector<Run> runs = Runs(Classify(recorder.Stop()));
    const QString heard = Describe(runs);
    // Silence, the whole second of the tone (its tail included), silence.
    QVERIFY2(runs.size() == 3 && runs[1].label == 440, qPrintable(heard));
    // 47 to 53 windows, the one second of tone give or take 60 ms.
    QVERIFY2(runs[1].windows * 20 >= 940 && runs[1].windows * 20 <= 1060, qPrintable(heard));
}

void SoundPlayerTest::stopCutsOff()
{
    REQUIRE_SERVER();
    const QString path = Fixture("long.wav");
    QVERIFY(WriteSound(path, 3.0, Tone(440)));

    vlm::SndfileSoundPlayer player;
    QSignalSpy finished(&player, &vlm::SndfileSoundPlayer::Finished);
    MonitorRecorder recorder;
    QVERIFY(recorder.Start());
    // Three seconds of tone, stopped after about half a second.
    QCOMPARE(Play(player, path), QString());
    QTest::qWait(500);
    player.Stop();
    QVERIFY(!player.IsPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(SinkInputs(), QString(), 1000);
    QTest::qWait(1000);

    const std::vector<Run> runs = Runs(Classify(recorder.Stop()));
    const QString heard = Describe(runs);
    QVERIFY2(runs.size() == 3 && runs[1].label == 440 && runs[2].label == 0, qPrintable(heard));
    // Less than 50 windows of tone, so Stop cut it well short of 3 s.
    QVERIFY2(runs[1].windows * 20 < 1000, qPrintable(heard));
    // At least 40 silent windows follow, so the sound did not resume or linger.
    QVERIFY2(runs[2].windows * 20 >= 800, qPrintable(heard));
    // An explicit Stop does not emit Finished.
    QCOMPARE(finished.count(), 0);
}

void SoundPlayerTest::replayRestartsFromTheBeginning()
{
    REQUIRE_SERVER();
    // A 200 ms 880 Hz signature, then 800 ms of 440 Hz.
    const QString path = Fixture("signature.wav");
    // Each sample of the first 200 ms is 880 Hz, then 440 Hz.
    QVERIFY(WriteSound(path, 1.0, [](double t) { return t < 0.2 ? Tone(880)(t) : Tone(440)(t); }));

    vlm::SndfileSoundPlayer player;
    QSignalSpy finished(&player, &vlm::SndfileSoundPlayer::Finished);
    MonitorRecorder recorder;
    QVERIFY(recorder.Start());
    QCOMPARE(Play(player, path), QString());
    QTest::qWait(500);
    // The second Play interrupts the first about halfway through its 440 Hz part.
    QCOMPARE(Play(player, path), QString());
    QVERIFY(finished.wait(5000));
    // Only the complete second playback emits Finished; the interrupted one does not.
    QCOMPARE(finished.count(), 1);
    QTest::qWait(300);

    const std::vector<Run> runs = Runs(Classify(recorder.Stop()));
    const QString heard = Describe(runs);
    // Expected: silence, 880, the cut-off 440 (about 300 ms), 880 again, the full 440, then
    // silence. QVERIFY2 returns on a mismatch, so the indexing below stays in range.
    QVERIFY2(runs.size() == 6, qPrintable(heard));
    const int labels[] = { 0, 880, 440, 880, 440, 0 };
    for (std::size_t i = 0; i < runs.size(); ++i)
        QVERIFY2(runs[i].label == labels[i], qPrintable(heard));
    // The second playback's 440 Hz part must be nearly its whole 800 ms.
    QVERIFY2(runs[4].windows * 20 >= 740, qPrintable(heard));
}

void SoundPlayerTest::readiedAhead_data()
{
    QTest::addColumn<QString>("before"); // played before the Prepare, still playing at it
    QTest::addColumn<QString>("prepared");
    QTest::addColumn<QString>("played"); // empty: DropPrepared instead of a Play
    QTest::addColumn<QString>("error"); // part of the Play's error text
    QTest::addColumn<QList<int>>("heard");

    // A 200 ms 880 Hz signature, then 800 ms of 440 Hz: a sound that lost its start shows it.
    QVERIFY(WriteSound(Fixture("readied.wav"), 1.0, [](double t) { return t < 0.2 ? Tone(880)(t) : Tone(440)(t); }));
    QVERIFY(WriteSound(Fixture("high.wav"), 1.0, Tone(880)));
    QVERIFY(WriteSound(Fixture("low.wav"), 1.0, Tone(440)));
    QVERIFY(WriteSound(Fixture("low-long.wav"), 3.0, Tone(440)));
    // An empty string means no sound before, a DropPrepared instead of a Play, or no error
    // expected, depending on the column.
    const QString none;

    QTest::newRow("readied, then played whole from its start")
        << none << Fixture("readied.wav") << Fixture("readied.wav") << none << QList<int> { 0, 880, 440, 0 };
    QTest::newRow("readied, then dropped unheard")
        << none << Fixture("readied.wav") << none << none << QList<int> { 0 };
    QTest::newRow("one readied, another played")
        << none << Fixture("high.wav") << Fixture("low.wav") << none << QList<int> { 0, 440, 0 };
    QTest::newRow("readied while another plays, which goes on until the Play")
        << Fixture("low-long.wav") << Fixture("readied.wav") << Fixture("readied.wav") << none
        << QList<int> { 0, 440, 880, 440, 0 };
    // Preparing a missing file reports nothing; only the Play returns the error.
    QTest::newRow("missing file: fails at the Play, not before")
        << none << Fixture("none.wav") << Fixture("none.wav") << QStringLiteral("No such file") << QList<int> { 0 };
}

void SoundPlayerTest::readiedAhead()
{
    REQUIRE_SERVER();
    QFETCH(QString, before);
    QFETCH(QString, prepared);
    QFETCH(QString, played);
    QFETCH(QString, error);
    QFETCH(QList<int>, heard);

    vlm::SndfileSoundPlayer player;
    QStringList failures;
    // Collects failures the player reports outside a Play's return value; none are expected at any
    // point.
    player.SetFailureHandler([&failures](const std::string& text) { failures << QString::fromStdString(text); });
    QSignalSpy finished(&player, &vlm::SndfileSoundPlayer::Finished);
    MonitorRecorder recorder;
    QVERIFY(recorder.Start());
    if (!before.isEmpty()) {
        QCOMPARE(Play(player, before), QString());
        QTest::qWait(300);
    }
    player.Prepare(prepared.toStdString());
    // Preparing alone starts nothing: the player plays only if a sound was started before.
    QCOMPARE(player.IsPlaying(), !before.isEmpty());
    // Held silent for as long as the scheduler readies a cue ahead of its second, and no failure told yet.
    QTest::qWait(600);
    QCOMPARE(failures, QStringList());

    if (played.isEmpty()) {
        player.DropPrepared();
        QVERIFY(!player.HasPrepared());
        QTRY_COMPARE_WITH_TIMEOUT(SinkInputs(), QString(), 1000);
        QTest::qWait(500);
    } else {
        QCOMPARE(Play(player, played).contains(error), true);
        // A Play, whether or not it succeeds, leaves nothing prepared.
        QVERIFY(!player.HasPrepared());
        if (error.isEmpty())
            QVERIFY(finished.wait(5000));
        QVERIFY(!player.IsPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(SinkInputs(), QString(), 2000);
        QTest::qWait(300);
    }
    QCOMPARE(failures, QStringList());

    const std::vector<Run> runs = Runs(Classify(recorder.Stop()));
    const QString described = Describe(runs);
    QList<int> labels;
    for (const Run& run : runs)
        labels << run.label;
    // Compares only the order of labels; durations are checked below.
    QVERIFY2(labels == heard, qPrintable(described));
    // Every sample from the first: the whole signature, then the rest of the second.
    const auto last = std::find_if(runs.rbegin(), runs.rend(), [](const Run& run) { return run.label == 880; });
    if (last != runs.rend() && played == Fixture("readied.wav")) {
        // The signature must be whole: 8 to 12 windows around its 200 ms.
        QVERIFY2(last->windows * 20 >= 160 && last->windows * 20 <= 240, qPrintable(described));
        // On a reverse iterator, minus one steps forward in the recording, to the 440 Hz run that
        // follows the signature.
        QVERIFY2((last - 1)->windows * 20 >= 740, qPrintable(described));
    }
}

void SoundPlayerTest::mixerKnowsTheProgramAndKeepsItsVolume()
{
    // Needs only the server program, since it starts its own server and not the shared one.
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        QSKIP("needs the pulseaudio server program");
    const QString tone = Fixture("mixer.wav");
    QVERIFY(WriteSound(tone, 3.0, Tone(440)));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    PrivateServer server(folder.path());
    QVERIFY(server.Start());
    // What a desktop's sound server loads by default: it remembers a volume set in a mixer, per application.
    QVERIFY(server.Pactl({ QStringLiteral("load-module"), QStringLiteral("module-stream-restore") }));
    // Set before the player is built so its streams go to the private server.
    ServerAddressOverride address(server.Address());
    const auto streams = [&server] {
        // The long listing includes each stream's properties and volume, on the private server
        // only.
        return RunTool(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("sink-inputs") }, nullptr,
            server.Environment());
    };

    // The constructor argument is the application id expected in the stream properties checked
    // below.
    vlm::SndfileSoundPlayer player(QStringLiteral("org.example.Bell"));
    QCOMPARE(Play(player, tone), QString());
    const QString first = streams();
    for (const char* property : { "application.name = \"VLM\"", "application.id = \"org.example.Bell\"",
             "application.icon_name = \"org.example.Bell\"" })
        QVERIFY2(first.contains(QLatin1String(property)), qPrintable(first));
    // Takes the text after the first '#' up to the line's end: "Sink Input #12" gives "12".
    const QString index = first.section(QLatin1Char('#'), 1, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    QVERIFY(server.Pactl({ QStringLiteral("set-sink-input-volume"), index, QStringLiteral("30%") }));
    player.Stop();

    // The next cue, readied ahead as the scheduler does, comes up at the volume the user chose.
    player.Prepare(tone.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(!streams().isEmpty(), 2000);
    // Matches pactl's volume column format for a 30% level.
    QVERIFY2(streams().contains(QLatin1String("/  30% /")), qPrintable(streams()));
    QCOMPARE(Play(player, tone), QString());
    // Playing the prepared stream keeps the user's volume.
    QVERIFY2(streams().contains(QLatin1String("/  30% /")), qPrintable(streams()));
}

void SoundPlayerTest::soundComesBackWithTheServer_data()
{
    // What happens to the server between cues, one word a step: "start" and "kill" the server, "suspend" and
    // "resume" its sink, and the cues: "plays" (heard whole on the sink), "fails" (reported, nothing open),
    // "cue" (whatever it does, the player stays usable), "playing" (a long sound under way) and "ended" (that
    // sound has stopped by itself).
    QTest::addColumn<QStringList>("steps");
    // Splits on single spaces, so the step strings must not contain double spaces.
    const auto steps = [](const char* words) { return QString::fromLatin1(words).split(QLatin1Char(' ')); };
    QTest::newRow("killed and restarted between two cues") << steps("start plays kill start plays");
    QTest::newRow("down at a cue, back for the next") << steps("start plays kill fails start plays");
    QTest::newRow("no server at start, one appears before the first cue") << steps("start plays plays");
    QTest::newRow("no server at the first cues, then one appears") << steps("fails fails start plays");
    QTest::newRow("killed while a sound plays") << steps("start playing kill ended start plays");
    QTest::newRow("sink suspended and resumed") << steps("start plays suspend cue resume plays");
}

void SoundPlayerTest::soundComesBackWithTheServer()
{
    QFETCH(QStringList, steps);
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        QSKIP("needs the pulseaudio server program");
    const QString tone = Fixture("comeback.wav");
    const QString longTone = Fixture("comeback-long.wav");
    QVERIFY(WriteSound(tone, 0.5, Tone(440)));
    QVERIFY(WriteSound(longTone, 5.0, Tone(440)));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Built but not started: rows without an early "start" have no server when the first cue
    // comes.
    PrivateServer server(folder.path());
    // Override before the player, so the player only ever knows the private server.
    ServerAddressOverride address(server.Address());
    vlm::SndfileSoundPlayer player;
    QSignalSpy finished(&player, &vlm::SndfileSoundPlayer::Finished);

    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        // Tags each failure with the step number and word, since one row runs many steps.
        const QByteArray where = QStringLiteral("step %1 (%2)").arg(i + 1).arg(step).toUtf8();
        if (step == QLatin1String("start")) {
            QVERIFY2(server.Start(), where);
        } else if (step == QLatin1String("kill")) {
            server.Kill();
        } else if (step == QLatin1String("suspend") || step == QLatin1String("resume")) {
            const QString on = step == QLatin1String("suspend") ? QStringLiteral("1") : QStringLiteral("0");
            QVERIFY2(server.Pactl({ QStringLiteral("suspend-sink"), QLatin1String(PrivateServer::kSink), on }), where);
        } else if (step == QLatin1String("plays")) {
            MonitorRecorder recorder;
            // Records the private sink through the private server's environment.
            QVERIFY2(recorder.Start(QLatin1String(PrivateServer::kSink), server.Environment()), where);
            // Earlier steps may have emitted Finished; clearing makes the wait below cover this
            // cue only.
            finished.clear();
            const QString error = Play(player, tone);
            QVERIFY2(error.isEmpty(), where + ": " + error.toUtf8());
            QVERIFY2(finished.wait(5000), where);
            QVERIFY(!player.IsPlaying());
            QTest::qWait(200);
            const std::vector<Run> runs = Runs(Classify(recorder.Stop()));
            const QString heard = Describe(runs);
            // Accepts any 440 Hz run of at least 22 windows, nearly all the 500 ms tone, wherever
            // it falls among other runs.
            const bool whole = std::any_of(
                runs.begin(), runs.end(), [](const Run& run) { return run.label == 440 && run.windows * 20 >= 440; });
            QVERIFY2(whole, where + ": heard " + heard.toUtf8());
        } else if (step == QLatin1String("fails")) {
            const QString error = Play(player, tone);
            qInfo().noquote() << where << "->" << error;
            // Must return an error text and leave nothing playing, rather than report success with
            // no server.
            QVERIFY2(!error.isEmpty(), where);
            QVERIFY(!player.IsPlaying());
        } else if (step == QLatin1String("cue")) {
            const QString error = Play(player, tone);
            // The outcome is only logged; the next step checks the player still works.
            qInfo().noquote() << where << "->" << (error.isEmpty() ? QStringLiteral("(plays)") : error);
            QTest::qWait(500);
        } else if (step == QLatin1String("playing")) {
            QCOMPARE(Play(player, longTone), QString());
            QTest::qWait(300);
            // The 5 s tone must still be playing 300 ms in, so a following kill hits it mid-sound.
            QVERIFY2(player.IsPlaying(), where);
        } else if (step == QLatin1String("ended")) {
            // After the kill the player must notice within 3 s and stop by itself.
            QTRY_VERIFY2_WITH_TIMEOUT(!player.IsPlaying(), where, 3000);
        } else {
            // An unknown word fails the row instead of being silently skipped.
            QFAIL(where);
        }
    }
}

int main(int argc, char** argv)
{
    // A core application suffices: the tests need an event loop for processes, timers and signals
    // but no windows.
    QCoreApplication app(argc, argv);
    SoundPlayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "sound_player_test.moc"
