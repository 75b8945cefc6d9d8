/*
 * Tests the autostart store that writes, recognises and removes one desktop entry under a
 * configuration folder. initTestCase points HOME and XDG_CONFIG_HOME into a temporary home, init
 * gives each test a fresh empty configuration folder, and cleanup restores write bits, deletes
 * that folder and puts XDG_CONFIG_HOME back. Tests register through short-lived store copies, then
 * read the written file back. LauncherArguments parses its Exec value the way a launcher would, so
 * the tests can check that any folder name comes back as the exact program path. Before-and-after
 * folder listings and file bytes show what a failing or foreign case must leave untouched.
 */
#include "shell/qt/platform/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace vlm;

namespace {

// The text the tests expect from a register call whose entry can't be written; success is an empty
// string.
const QString kFailed = QString::fromUtf8(kAutostartFailedText);

// The store's own calls, with the program folder spelled as the tests spell it. The store keeps nothing but where
// its entry goes, so a copy acts on the same entry.
QString Register(XdgAutostart store, const QString& programDir)
{
    return QString::fromStdString(store.RegisterAutostart(programDir.toStdString()));
}

void Unregister(XdgAutostart store, const QString& programDir)
{
    store.UnregisterAutostart(programDir.toStdString());
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing file or a folder reads as empty bytes, which failures relies on when it snapshots
    // the autostart path whatever it is.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY returns only from this helper, so a failed write marks the test failed while the
    // caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The launcher's side of the Desktop Entry rules, written from the rules themselves: undo the string-value
// escapes (\s \n \t \r \\), split into arguments honouring double quotes (inside which \" \` \$ \\ stand for the
// character), then expand the field code %% to %. Nothing when the value breaks the rules or holds a field code.
std::optional<QStringList> LauncherArguments(const QString& value)
{
    QString exec;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            exec += value[i];
            continue;
        }
        // A lone backslash at the end has nothing to escape.
        if (++i == value.size())
            return std::nullopt;
        switch (value[i].unicode()) {
        case u's':
            exec += u' ';
            break;
        case u'n':
            exec += u'\n';
            break;
        case u't':
            exec += u'\t';
            break;
        case u'r':
            exec += u'\r';
            break;
        case u'\\':
            exec += u'\\';
            break;
        // A quoting escape such as \" or \$ written with one backslash is rejected here; in the
        // file it must be doubled, and this pass leaves a single backslash for the quoting pass.
        default:
            return std::nullopt;
        }
    }

    // An unquoted argument may hold none of these, so any path with a quote, dollar, backtick or
    // the like must be written inside double quotes. Space and tab also end or break an unquoted
    // word.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList arguments;
    qsizetype i = 0;
    while (i < exec.size()) {
        // Only spaces separate arguments; runs of them are skipped.
        if (exec[i] == u' ') {
            ++i;
            continue;
        }
        QString argument;
        if (exec[i] == u'"') {
            for (++i;; ++i) {
                // An unterminated quote is rejected.
                if (i == exec.size())
                    return std::nullopt;
                if (exec[i] == u'"')
                    break;
                if (exec[i] == u'\\') {
                    // Inside quotes a backslash must precede one of the four characters:
                    // "/opt/\$x" gives /opt/$x, while "\a" is rejected.
                    if (++i == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i]))
                        return std::nullopt;
                }
                argument += exec[i];
            }
            ++i;
            // A closing quote must be followed by a space or the end, so "a"b is rejected rather
            // than joined into one argument.
            if (i < exec.size() && exec[i] != u' ')
                return std::nullopt;
        } else {
            for (; i < exec.size() && exec[i] != u' '; ++i) {
                if (reserved.contains(exec[i]))
                    return std::nullopt;
                argument += exec[i];
            }
        }

        // Field codes are expanded after unquoting, so a quoted 100%% still becomes 100%, while %f
        // or %U anywhere, or a trailing lone %, makes the value invalid.
        QString expanded;
        for (qsizetype j = 0; j < argument.size(); ++j) {
            if (argument[j] == u'%') {
                if (++j == argument.size() || argument[j] != u'%')
                    return std::nullopt;
            }
            expanded += argument[j];
        }
        arguments.append(expanded);
    }
    // An empty value gives an empty list rather than nothing, so a missing Exec line fails the
    // comparison instead of the parse.
    return arguments;
}

// The Exec value as it stands in the entry file.
QString ExecLine(const QString& entryPath)
{
    // Takes the first line starting exactly with Exec= in any group, without trimming; this suits
    // only entries the store wrote itself.
    const QStringList lines = QString::fromUtf8(ReadAll(entryPath)).split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return {};
}

QStringList FolderListing(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover temporary file shows up in the
    // comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// What failures puts in the store's way before registering; None leaves only the folder's
// characters to cause a failure.
enum class Obstacle { AutostartIsFile, ConfigHomeIsFile, ReadOnlyFolder, EntryIsFolder, None };

} // namespace

// Lets Obstacle be a QTest data column.
Q_DECLARE_METATYPE(Obstacle)

class XdgAutostartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void execSurvivesLauncher_data();
    void execSurvivesLauncher();
    void entryIsWrittenWhole();
    void registerUnregisterRegister();
    void unregisterRemovesOnlyOwnEntry_data();
    void unregisterRemovesOnlyOwnEntry();
    void launcherRunsWhateverTheFolder();
    void failures_data();
    void failures();
    void configHomeFromEnvironment_data();
    void configHomeFromEnvironment();

private:
    // Lies inside the per-test folder but isn't created by init, so tests that don't make it rely
    // on the store creating it.
    QString ConfigHome() const { return m_config->path() + QStringLiteral("/config"); }
    QString AutostartFolder() const { return ConfigHome() + QStringLiteral("/autostart"); }
    QString EntryPath() const { return AutostartFolder() + QStringLiteral("/VLM.desktop"); }

    QTemporaryDir m_home;
    // Kept so cleanup can restore XDG_CONFIG_HOME after configHomeFromEnvironment unsets or
    // changes it.
    QByteArray m_configHomeVariable;
    // Recreated for every test; resetting it deletes the previous test's files.
    std::unique_ptr<QTemporaryDir> m_config;
};

void XdgAutostartTest::initTestCase()
{
    // Nothing here may reach the real user's autostart folder.
    QVERIFY(m_home.isValid());
    // An absolute path under the temporary home, so a store built with no folder resolves there.
    m_configHomeVariable = QFile::encodeName(m_home.path() + QStringLiteral("/xdg-config"));
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", m_configHomeVariable);
}

void XdgAutostartTest::init()
{
    // Each test starts from a new, empty temporary folder.
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
}

void XdgAutostartTest::cleanup()
{
    // A test may have taken the write bits away; give them back so the folder can be removed.
    QFile::setPermissions(AutostartFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Destroying the QTemporaryDir removes its folder recursively.
    m_config.reset();
    qputenv("XDG_CONFIG_HOME", m_configHomeVariable);
}

void XdgAutostartTest::execSurvivesLauncher_data()
{
    // The folder handed to register, and the single argument the launcher must end up with: the
    // folder plus /VLM, joined by exactly one slash.
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("program");

    QTest::newRow("plain") << "/opt/VLM"
                           << "/opt/VLM/VLM";
    QTest::newRow("spaces") << "/home/u/My Programs/V L M"
                            << "/home/u/My Programs/V L M/VLM";
    QTest::newRow("double quote") << "/opt/say \"hi\""
                                  << "/opt/say \"hi\"/VLM";
    QTest::newRow("backslash") << "/opt/back\\slash\\"
                               << "/opt/back\\slash\\/VLM";
    QTest::newRow("dollar") << "/opt/$HOME/${PATH}"
                            << "/opt/$HOME/${PATH}/VLM";
    QTest::newRow("backtick") << "/opt/`reboot`"
                              << "/opt/`reboot`/VLM";
    QTest::newRow("chinese") << "/home/用戶/中文 程式"
                             << "/home/用戶/中文 程式/VLM";
    // Field codes in a path must come back literally, so each % has to reach the file escaped as
    // %%.
    QTest::newRow("percent and field code") << "/opt/100%/%f %U"
                                            << "/opt/100%/%f %U/VLM";
    QTest::newRow("shell characters") << "/opt/a'b;c&d|e(f)*?#~<>="
                                      << "/opt/a'b;c&d|e(f)*?#~<>=/VLM";
    // The folder here is /opt/ followed by a backslash, a double quote, a dollar, a backtick, a
    // percent and two backslashes, which exercises both escaping layers at once.
    QTest::newRow("every escape together") << "/opt/\\\"$`%\\\\"
                                           << "/opt/\\\"$`%\\\\/VLM";
    QTest::newRow("newline tab return") << "/opt/line\nbreak\ttab\rret"
                                        << "/opt/line\nbreak\ttab\rret/VLM";
    // A trailing slash is not doubled: /opt/VLM/ gives /opt/VLM/VLM and the root gives /VLM.
    QTest::newRow("trailing slash") << "/opt/VLM/"
                                    << "/opt/VLM/VLM";
    QTest::newRow("root folder") << "/"
                                 << "/VLM";
}

void XdgAutostartTest::execSurvivesLauncher()
{
    QFETCH(QString, programDir);
    QFETCH(QString, program);

    XdgAutostart store(ConfigHome());
    QCOMPARE(Register(store, programDir), QString());

    const std::optional<QStringList> arguments = LauncherArguments(ExecLine(EntryPath()));
    // On a parse failure the raw Exec value is printed.
    QVERIFY2(arguments.has_value(), qPrintable(ExecLine(EntryPath())));
    QCOMPARE(*arguments, QStringList { program });

    // Runs the validator only when it is installed; any output from it fails the test, warnings
    // included.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, { EntryPath() });
        QVERIFY(validate.waitForFinished());
        QVERIFY2(validate.exitCode() == 0 && validate.readAllStandardOutput().isEmpty(),
            validate.readAllStandardOutput().constData());
    }

    // The entry just written is recognised as this program's own, however its folder is spelled.
    Unregister(store, programDir);
    QVERIFY(!QFile::exists(EntryPath()));
}

void XdgAutostartTest::entryIsWrittenWhole()
{
    // Neither the autostart folder nor the configuration folder exists yet.
    const QString configHome = ConfigHome() + QStringLiteral("/not/yet");
    const QString folder = configHome + QStringLiteral("/autostart");
    const QString entry = folder + QStringLiteral("/VLM.desktop");
    XdgAutostart store(configHome);
    // The entry path is fixed at construction, before any folder exists.
    QCOMPARE(store.EntryPath(), entry);

    QCOMPARE(Register(store, QStringLiteral("/opt/old place")), QString());
    // A stale, longer entry with extra keys; registering again must replace the whole file, not
    // overwrite its start or keep keys it didn't write.
    WriteAll(entry,
        "[Desktop Entry]\nType=Application\nName=VLM\nExec=\"/opt/old place/VLM\"\nHidden=true\n"
        "X-GNOME-Autostart-enabled=false\nComment=a long line the new entry is shorter than\n");

    QCOMPARE(Register(store, QStringLiteral("/opt/VLM")), QString());
    // The exact bytes expected: Exec is quoted even though this path needs no quoting.
    QCOMPARE(ReadAll(entry),
        QByteArray("[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=VLM\n"
                   "Exec=\"/opt/VLM/VLM\"\n"
                   "X-GNOME-Autostart-enabled=true\n"));
    // No temporary or backup file may be left beside the entry.
    QCOMPARE(FolderListing(folder), QStringList { QStringLiteral("VLM.desktop") });
}

void XdgAutostartTest::registerUnregisterRegister()
{
    const QString programDir = QStringLiteral("/home/u/中文 $dir");
    XdgAutostart store(ConfigHome());

    // Unregistering with no entry and no folder must create nothing.
    Unregister(store, programDir);
    QVERIFY(!QFile::exists(EntryPath()));

    QCOMPARE(Register(store, programDir), QString());
    const QByteArray written = ReadAll(EntryPath());
    QVERIFY(!written.isEmpty());

    Unregister(store, programDir);
    QVERIFY(!QFile::exists(EntryPath()));
    // Unregistering removes the file but keeps the autostart folder.
    QVERIFY(QFileInfo(AutostartFolder()).isDir());

    QCOMPARE(Register(store, programDir), QString());
    // The written bytes depend only on the folder, so a second registration reproduces them
    // exactly.
    QCOMPARE(ReadAll(EntryPath()), written);
}

void XdgAutostartTest::unregisterRemovesOnlyOwnEntry_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("removed");

    // Has no Exec line, so each row adds its own.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=VLM\n";
    QTest::newRow("ours, spaced and with CRLF")
        << QByteArray("[Desktop Entry]\r\nName=VLM\r\nExec = \"/opt/VLM/VLM\"\r\n") << true;
    QTest::newRow("another program") << head + "Exec=/usr/bin/other --flag\n" << false;
    QTest::newRow("VLM in another folder") << head + "Exec=\"/home/u/VLM/VLM\"\n" << false;
    // The program file name must match exactly, not as a prefix.
    QTest::newRow("another file in our folder") << head + "Exec=\"/opt/VLM/VLM2\"\n" << false;
    // Only the Exec in the [Desktop Entry] group counts, not one in an action group.
    QTest::newRow("our command only in another group") << "[Desktop Action again]\nExec=\"/opt/VLM/VLM\"\n" + head
            + "Exec=/usr/bin/other\n" << false;
    QTest::newRow("no command") << head << false;
}

void XdgAutostartTest::unregisterRemovesOnlyOwnEntry()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, removed);

    QVERIFY(QDir().mkpath(AutostartFolder()));
    WriteAll(EntryPath(), entry);

    // IsRegistered must agree beforehand with whether unregister then removes the file.
    QCOMPARE(XdgAutostart(ConfigHome()).IsRegistered("/opt/VLM"), removed);
    Unregister(XdgAutostart(ConfigHome()), QStringLiteral("/opt/VLM"));
    QCOMPARE(!QFile::exists(EntryPath()), removed);
    // Afterwards nothing counts as registered, even when a foreign entry remains.
    QVERIFY(!XdgAutostart(ConfigHome()).IsRegistered("/opt/VLM"));
    if (!removed)
        QCOMPARE(ReadAll(EntryPath()), entry);
}

void XdgAutostartTest::launcherRunsWhateverTheFolder()
{
    // A system install names its command, not the folder the package keeps the program in.
    XdgAutostart store(ConfigHome(), QStringLiteral("/usr/bin/vlm"));
    QCOMPARE(Register(store, QStringLiteral("/usr/lib/vlm")), QString());
    QCOMPARE(LauncherArguments(ExecLine(EntryPath())), std::optional(QStringList { QStringLiteral("/usr/bin/vlm") }));
    QVERIFY(store.IsRegistered("/usr/lib/vlm"));
    // A store without that command doesn't claim the entry, even for the same folder.
    QVERIFY(!XdgAutostart(ConfigHome()).IsRegistered("/usr/lib/vlm"));

    // A portable copy's entry is not the system install's to remove, nor the other way round.
    Unregister(XdgAutostart(ConfigHome()), QStringLiteral("/usr/lib/vlm"));
    QVERIFY(QFile::exists(EntryPath()));
    // The portable copy's registration replaces the entry, so the system store's unregister must
    // leave it alone.
    QCOMPARE(Register(XdgAutostart(ConfigHome()), QStringLiteral("/home/u/VLM")), QString());
    Unregister(store, QStringLiteral("/usr/lib/vlm"));
    QVERIFY(QFile::exists(EntryPath()));

    QCOMPARE(Register(store, QStringLiteral("/usr/lib/vlm")), QString());
    Unregister(store, QStringLiteral("/usr/lib/vlm"));
    QVERIFY(!QFile::exists(EntryPath()));
}

void XdgAutostartTest::failures_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("message");

    // A folder that can't be created is not reported; an entry that can't be written is.
    QTest::newRow("autostart path is a file") << Obstacle::AutostartIsFile << "/opt/VLM" << QString();
    QTest::newRow("config home is a file") << Obstacle::ConfigHomeIsFile << "/opt/VLM" << QString();
    QTest::newRow("read-only folder") << Obstacle::ReadOnlyFolder << "/opt/VLM" << kFailed;
    QTest::newRow("entry path is a folder") << Obstacle::EntryIsFolder << "/opt/VLM" << kFailed;
    // With no obstacle, a folder holding such a character must still fail with the message and
    // leave no entry file.
    QTest::newRow("control character in folder") << Obstacle::None << "/opt/a\x01z" << kFailed;
    QTest::newRow("delete character in folder") << Obstacle::None << "/opt/a\x7fz" << kFailed;
}

void XdgAutostartTest::failures()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, programDir);
    QFETCH(QString, message);

    // Every row starts with the configuration folder present; ConfigHomeIsFile removes it again.
    QVERIFY(QDir().mkpath(ConfigHome()));
    switch (obstacle) {
    case Obstacle::AutostartIsFile:
        WriteAll(AutostartFolder(), "not a folder");
        break;
    case Obstacle::ConfigHomeIsFile:
        QVERIFY(QDir(ConfigHome()).removeRecursively());
        WriteAll(ConfigHome(), "not a folder");
        break;
    case Obstacle::ReadOnlyFolder:
        QVERIFY(QDir().mkpath(AutostartFolder()));
        WriteAll(AutostartFolder() + QStringLiteral("/other.desktop"), "[Desktop Entry]\n");
        // Owner read and execute only; the existing other.desktop lets the listing comparison
        // catch any file created or removed.
        QVERIFY(QFile::setPermissions(AutostartFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case Obstacle::EntryIsFolder:
        // Creates a folder at the entry's own path.
        QVERIFY(QDir().mkpath(EntryPath()));
        break;
    case Obstacle::None:
        break;
    }
    const QStringList configBefore = FolderListing(ConfigHome());
    const QStringList autostartBefore = FolderListing(AutostartFolder());
    // Empty except for AutostartIsFile, where it checks that the blocking file keeps its contents.
    const QByteArray autostartFileBefore = ReadAll(AutostartFolder());

    QCOMPARE(Register(XdgAutostart(ConfigHome()), programDir), message);
    // Whether reported or not, the entry is known not to be there.
    QVERIFY(!XdgAutostart(ConfigHome()).IsRegistered(programDir.toStdString()));

    // With no obstacle the store may create folders, so the listings aren't compared.
    if (obstacle != Obstacle::None) {
        QCOMPARE(FolderListing(ConfigHome()), configBefore);
        QCOMPARE(FolderListing(AutostartFolder()), autostartBefore);
        QCOMPARE(ReadAll(AutostartFolder()), autostartFileBefore);
    }
    // isFile is false both when nothing is there and when the folder made for EntryIsFolder
    // remains.
    QVERIFY(!QFileInfo(EntryPath()).isFile());
}

void XdgAutostartTest::configHomeFromEnvironment_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("configHome");

    // The fallback is .config under HOME, which initTestCase pointed at the temporary home.
    const QString fallback = m_home.path() + QStringLiteral("/.config");
    QTest::newRow("unset") << false << QByteArray() << fallback;
    QTest::newRow("empty") << true << QByteArray("") << fallback;
    // A relative value is ignored, as if unset.
    QTest::newRow("relative, so invalid") << true << QByteArray("relative/config") << fallback;
    QTest::newRow("absolute") << true << QByteArray("/srv/u/cfg") << QStringLiteral("/srv/u/cfg");
}

void XdgAutostartTest::configHomeFromEnvironment()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, variable);
    QFETCH(QString, configHome);

    // An empty QByteArray still sets the variable, which differs from unsetting it.
    if (set)
        qputenv("XDG_CONFIG_HOME", variable);
    else
        qunsetenv("XDG_CONFIG_HOME");

    QCOMPARE(ConfigHomeFromEnvironment(), configHome);
    // The store is built after the variable is set, so its default folder shows what it reads from
    // the environment.
    QCOMPARE(XdgAutostart().EntryPath(), configHome + QStringLiteral("/autostart/VLM.desktop"));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(XdgAutostartTest)
#include "xdg_autostart_test.moc"
