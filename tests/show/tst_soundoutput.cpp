// The show's sound outputs on real ALSA outputs. The test defines its own for
// alsa-lib: a "file" plugin over "null" per output, each stream it is sent
// written to a file of its own (tv.raw, tv.raw.0001, …), so what reached
// which output, and how often an output was opened, is read back from them.
// The system's default is ~/.asoundrc's (HOME is the test's folder); the TV
// lies in a file alsa-lib reads beside its own configuration
// (ALSA_CONFIG_PATH) and reads again when it changes: rewriting it plugs the
// TV in and out while the players run.
#include "show/media/mpvapi.h"
#include "show/mpvsoundplayer.h"
#include "show/showvideo.h"
#include "show/soundoutput.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace vorka;
using Output = SoundOutputs::Output;

Q_DECLARE_METATYPE(vorka::SoundOutputs::Output)

namespace vorka {
char *toString(const SoundOutputs::Output &output)
{
    return QTest::toString(output.name + QStringLiteral(" (") + output.description + QLatin1Char(')'));
}
} // namespace vorka

namespace {

constexpr int kWait = 10000;
const QString kTv = QStringLiteral("alsa/tv");
const QString kTvDescription = QStringLiteral("TV (HDMI)");
// Zero bytes in a row that part one sound from the next (a tone crosses
// zero for a byte or two at a time).
constexpr int kGapBytes = 4096;

QByteArray mpvString(mpv_handle *handle, const char *name)
{
    char *value = mpvApi().mpv_get_property_string(handle, name);
    const QByteArray result(value ? value : "<unavailable>");
    mpvApi().mpv_free(value);
    return result;
}

// What one output was sent, stream by stream (one file each), read as it
// grows: only the new bytes are looked at each time.
class Recorded
{
public:
    Recorded(const QString &folder, const QString &output)
        : m_folder(folder),
          m_output(output)
    {}

    struct Stream
    {
        qint64 bytes = 0;
        qint64 sound = 0;         // bytes that are not silence
        int runs = 0;             // sounds parted by silence
        qint64 zeros = kGapBytes; // silence right before what is read next
    };

    const QHash<QString, Stream> &streams()
    {
        const QStringList files = QDir(m_folder).entryList({m_output + QStringLiteral(".raw*")}, QDir::Files);
        for (const QString &name : files) {
            Stream &s = m_streams[name];
            QFile file(QDir(m_folder).filePath(name));
            if (!file.open(QIODevice::ReadOnly) || !file.seek(s.bytes))
                continue;
            const QByteArray fresh = file.readAll();
            for (const char byte : fresh) {
                if (byte == 0) {
                    ++s.zeros;
                    continue;
                }
                if (s.zeros >= kGapBytes)
                    ++s.runs;
                s.zeros = 0;
                ++s.sound;
            }
            s.bytes += fresh.size();
        }
        return m_streams;
    }
    int count() { return int(streams().size()); }
    qint64 sound()
    {
        qint64 total = 0;
        for (const Stream &s : streams())
            total += s.sound;
        return total;
    }

private:
    QString m_folder;
    QString m_output;
    QHash<QString, Stream> m_streams;
};

} // namespace

class TestSoundOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void outputToUse_data();
    void outputToUse();
    void outputsFrom_data();
    void outputsFrom();
    void chosenOutput_carriesVideoAndCues();
    void cues_keepTheirOutputOpenBetweenThem();
    void missingOutput_soundOnDefaultUntilListedAgain();

private:
    QString media(const QString &name) const { return m_dir.filePath(name); }
    void makeMedia(const QString &name, const QString &graph, const QStringList &codec);
    // Where this test's outputs write what they are sent, the system's
    // default (~/.asoundrc) made anew there; read again by alsa-lib with the
    // next plugTv().
    void useStreamsFolder(const QString &name);
    // The TV's output defined for alsa-lib, or not.
    void plugTv(bool plugged);

    QTemporaryDir m_dir;
    QString m_streamsDir;
};

void TestSoundOutput::makeMedia(const QString &name, const QString &graph, const QStringList &codec)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y")};
    for (const QString &input : graph.split(QLatin1Char('|')))
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << input;
    ffmpeg.start(QStringLiteral("ffmpeg"), args + codec + QStringList{media(name)});
    QVERIFY2(ffmpeg.waitForStarted(), "ffmpeg is needed to make the test media (scripts/setup installs it)");
    QVERIFY(ffmpeg.waitForFinished(60000));
    QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
}

void TestSoundOutput::useStreamsFolder(const QString &name)
{
    m_streamsDir = m_dir.filePath(name);
    QVERIFY(QDir().mkpath(m_streamsDir));
    QSaveFile asoundrc(m_dir.filePath(QStringLiteral(".asoundrc")));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write(QStringLiteral("pcm.!default { type file; slave.pcm \"null\"; file \"%1/default.raw\"; "
                                  "format \"raw\"; truncate false }\n")
                       .arg(m_streamsDir)
                       .toUtf8());
    QVERIFY(asoundrc.commit());
}

void TestSoundOutput::plugTv(bool plugged)
{
    // Written aside and renamed: a new file, which alsa-lib sees as changed
    // even within the same second.
    QSaveFile conf(m_dir.filePath(QStringLiteral("outputs.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    if (plugged) {
        conf.write(QStringLiteral("pcm.tv { type file; slave.pcm \"null\"; file \"%1/tv.raw\"; format \"raw\"; "
                                  "truncate false; hint { show on; description \"%2\" } }\n")
                       .arg(m_streamsDir, kTvDescription)
                       .toUtf8());
    } else {
        conf.write("# the TV is off\n");
    }
    QVERIFY(conf.commit());
}

void TestSoundOutput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString alsaConf = QStringLiteral("/usr/share/alsa/alsa.conf");
    QVERIFY2(QFile::exists(alsaConf), "alsa-lib's own configuration is needed (libasound2-data)");
    // Real outputs: not the null output the other tests play on.
    qunsetenv("VORKA_AUDIO_OUTPUT");
    qputenv("HOME", m_dir.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("ALSA_CONFIG_PATH",
            (alsaConf + QLatin1Char(':') + m_dir.filePath(QStringLiteral("outputs.conf"))).toUtf8());
    // No sound server in the tests: the system's default is ALSA's.
    qputenv("PULSE_SERVER", "unix:/nonexistent");

    const QStringList aac = {QStringLiteral("-c:v"),      QStringLiteral("libx264"),  QStringLiteral("-preset"),
                             QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                             QStringLiteral("-c:a"),      QStringLiteral("aac")};
    const QStringList mp3 = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
    makeMedia(QStringLiteral("clip.mp4"),
              QStringLiteral("testsrc2=size=320x240:rate=25:duration=2|sine=frequency=440:duration=2"), aac);
    makeMedia(QStringLiteral("mpg-win01.mp3"), QStringLiteral("sine=frequency=880:duration=0.5"), mp3);
    makeMedia(QStringLiteral("mpg-fail01.mp3"), QStringLiteral("sine=frequency=220:duration=0.5"), mp3);
}

void TestSoundOutput::outputToUse_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("listKnown");
    QTest::addColumn<QString>("use");

    const QStringList both = {QStringLiteral("alsa/tv"), QStringLiteral("alsa/front")};
    const QString wasapi = QStringLiteral("wasapi/{0.0.0.00000000}.{5a8b}");
    QTest::newRow("default") << QString() << both << true << QString();
    QTest::newRow("default-auto") << QStringLiteral("auto") << both << true << QString();
    QTest::newRow("listed") << kTv << both << true << kTv;
    QTest::newRow("not-listed") << QStringLiteral("alsa/hdmi") << both << true << QString();
    QTest::newRow("nothing-listed") << kTv << QStringList{} << true << QString();
    QTest::newRow("before-the-list") << kTv << QStringList{} << false << kTv;
    QTest::newRow("name-exactly") << QStringLiteral("alsa/TV") << both << true << QString();
    QTest::newRow("spaces-around") << QStringLiteral(" alsa/tv\r\n") << both << true << kTv;
    QTest::newRow("windows-endpoint") << wasapi << QStringList{wasapi} << true << wasapi;
    QTest::newRow("windows-endpoint-asleep") << wasapi << both << true << QString();
}

void TestSoundOutput::outputToUse()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, listed);
    QFETCH(bool, listKnown);
    QTEST(SoundOutputs::outputToUse(chosen, listed, listKnown), "use");
}

void TestSoundOutput::outputsFrom_data()
{
    QTest::addColumn<QString>("onlyDriver");
    QTest::addColumn<QList<Output>>("outputs");

    QTest::newRow("all") << QString()
                         << QList<Output>{{QStringLiteral("alsa"), QStringLiteral("Default (alsa)")},
                                          {kTv, kTvDescription},
                                          {QStringLiteral("pulse/sink"), QStringLiteral("pulse/sink")}};
    QTest::newRow("one-driver") << QStringLiteral(
        "alsa") << QList<Output>{{QStringLiteral("alsa"), QStringLiteral("Default (alsa)")}, {kTv, kTvDescription}};
    QTest::newRow("null-lists-none") << QStringLiteral("null") << QList<Output>{};
}

void TestSoundOutput::outputsFrom()
{
    QFETCH(QString, onlyDriver);
    const auto entry = [](const char *name, const char *description) {
        return QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("description"), QString::fromUtf8(description)}};
    };
    // As the player lists them: the system's default first; a description
    // may be missing.
    const QVariantList list = {entry("auto", "Autoselect device"), entry("alsa", "Default (alsa)"),
                               entry("alsa/tv", "TV (HDMI)"), entry("pulse/sink", "")};
    QTEST(SoundOutputs::outputsFrom(list, onlyDriver), "outputs");
}

namespace {

// The show's players as the window has them, with the outputs attached.
struct Players
{
    QWidget host;
    std::unique_ptr<ShowVideoPlayer> video;
    MpvSoundPlayer cues;
    std::unique_ptr<SoundOutputs> outputs;

    explicit Players(bool withVideo)
    {
        if (withVideo) {
            host.resize(320, 240);
            host.setAttribute(Qt::WA_NativeWindow);
            video = std::make_unique<ShowVideoPlayer>();
        }
        outputs = std::make_unique<SoundOutputs>(video.get(), &cues);
    }

    bool start(const QString &chosen)
    {
        outputs->choose(chosen);
        outputs->start();
        QSignalSpy cuesReady(&cues, &MpvSoundPlayer::ready);
        cues.start();
        if (!cuesReady.wait(kWait))
            return false;
        if (!video)
            return true;
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            return false;
        QSignalSpy videoReady(video.get(), &ShowVideoPlayer::ready);
        video->start(&host);
        return videoReady.wait(kWait);
    }

    bool listed(const Output &output) const { return outputs->outputs().contains(output); }
};

} // namespace

void TestSoundOutput::chosenOutput_carriesVideoAndCues()
{
    useStreamsFolder(QStringLiteral("streams-chosen"));
    plugTv(true);
    Recorded tv(m_streamsDir, QStringLiteral("tv"));
    Recorded system(m_streamsDir, QStringLiteral("default"));

    Players players(true);
    QVERIFY(players.start(kTv));
    QTRY_VERIFY_WITH_TIMEOUT(players.listed({kTv, kTvDescription}), kWait);
    QVERIFY(players.outputs->chosenListed());
    QCOMPARE(players.outputs->inUse(), kTv);
    for (const Output &output : players.outputs->outputs())
        QVERIFY2(output.name != QLatin1String("auto"), "the system's default is no output of the list");
    QTRY_COMPARE_WITH_TIMEOUT(mpvString(players.cues.mpvHandle(), "audio-device"), kTv.toUtf8(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(mpvString(players.video->mpvHandle(), "audio-device"), kTv.toUtf8(), kWait);
    // The cues' output is open before the first cue, silent; the video's
    // opens with its first clip, as a stream of its own.
    QTRY_VERIFY_WITH_TIMEOUT(tv.count() == 1, kWait);
    const QString cueStream = tv.streams().cbegin().key();
    QCOMPARE(tv.sound(), qint64(0));
    const auto videoSound = [&tv, &cueStream] {
        qint64 sound = 0;
        const auto &streams = tv.streams();
        for (auto it = streams.cbegin(); it != streams.cend(); ++it)
            sound += it.key() == cueStream ? 0 : it->sound;
        return sound;
    };

    players.video->setUrl(QStringLiteral("file://") + media(QStringLiteral("clip.mp4")));
    players.video->play();
    QTRY_VERIFY_WITH_TIMEOUT(videoSound() > 10000, kWait);
    QCOMPARE(tv.streams().value(cueStream).sound, qint64(0));

    QSignalSpy ended(&players.cues, &MpvSoundPlayer::cueEnded);
    players.cues.playEffect(media(QStringLiteral("mpg-win01.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), kWait);
    QCOMPARE(ended.first().at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Completed);
    QTRY_VERIFY_WITH_TIMEOUT(tv.streams().value(cueStream).sound > 10000, kWait);
    QCOMPARE(system.sound(), qint64(0));

    // Back to the system's default, by choice: both follow.
    QSignalSpy inUse(players.outputs.get(), &SoundOutputs::inUseChanged);
    players.outputs->choose(QString());
    QCOMPARE(inUse.count(), 1);
    QCOMPARE(players.outputs->inUse(), QString());
    QCOMPARE(players.outputs->chosen(), QString());
    players.cues.playEffect(media(QStringLiteral("mpg-fail01.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(system.sound() > 10000, kWait);
    players.video->setUrl(QStringLiteral("file://") + media(QStringLiteral("clip.mp4")));
    players.video->play();
    QTRY_VERIFY_WITH_TIMEOUT(mpvString(players.video->mpvHandle(), "audio-device") == "auto", kWait);
}

void TestSoundOutput::cues_keepTheirOutputOpenBetweenThem()
{
    useStreamsFolder(QStringLiteral("streams-open"));
    plugTv(true);
    Recorded tv(m_streamsDir, QStringLiteral("tv"));

    Players players(false);
    QVERIFY(players.start(kTv));
    QTRY_VERIFY_WITH_TIMEOUT(tv.count() == 1, kWait);
    // Open and sent silence while no cue plays.
    const qint64 atStart = tv.streams().cbegin()->bytes;
    QTRY_VERIFY_WITH_TIMEOUT(tv.streams().cbegin()->bytes > atStart + kGapBytes, kWait);
    QCOMPARE(tv.sound(), qint64(0));

    QSignalSpy ended(&players.cues, &MpvSoundPlayer::cueEnded);
    players.cues.playEffect(media(QStringLiteral("mpg-win01.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(tv.streams().cbegin()->runs == 1, kWait);
    const qint64 afterFirst = tv.streams().cbegin()->bytes;
    QTRY_VERIFY_WITH_TIMEOUT(tv.streams().cbegin()->bytes > afterFirst + 2 * kGapBytes, kWait);
    QVERIFY(!players.cues.isSounding());
    QCOMPARE(mpvString(players.cues.mpvHandle(), "current-ao"), QByteArray("alsa"));

    players.cues.playEffect(media(QStringLiteral("mpg-fail01.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(tv.streams().cbegin()->runs == 2, kWait);
    // One stream, never closed: both cues in it, silence before, between
    // and after them (a stream opened again would be a file of its own).
    QCOMPARE(tv.count(), 1);
    for (const QList<QVariant> &args : std::as_const(ended))
        QCOMPARE(args.at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Completed);
}

void TestSoundOutput::missingOutput_soundOnDefaultUntilListedAgain()
{
    useStreamsFolder(QStringLiteral("streams-missing"));
    plugTv(false);
    Recorded tv(m_streamsDir, QStringLiteral("tv"));
    Recorded system(m_streamsDir, QStringLiteral("default"));
    const QString win = media(QStringLiteral("mpg-win01.mp3"));
    const QString clip = QStringLiteral("file://") + media(QStringLiteral("clip.mp4"));

    // Chosen, and not there at the start: the show plays on the default.
    Players players(true);
    QVERIFY(players.start(kTv));
    QTRY_VERIFY_WITH_TIMEOUT(players.outputs->isListed() && players.outputs->inUse().isEmpty(), kWait);
    QVERIFY(!players.outputs->chosenListed());
    QCOMPARE(players.outputs->chosen(), kTv);
    QVERIFY(!players.listed({kTv, kTvDescription}));
    players.cues.playEffect(win);
    QTRY_VERIFY_WITH_TIMEOUT(system.sound() > 10000, kWait);
    qint64 heard = system.sound();
    players.video->setUrl(clip);
    players.video->play();
    QTRY_VERIFY_WITH_TIMEOUT(system.sound() > heard + 10000, kWait);
    QCOMPARE(tv.sound(), qint64(0));

    // The TV comes on: back to it, without a restart.
    QSignalSpy inUse(players.outputs.get(), &SoundOutputs::inUseChanged);
    plugTv(true);
    QTRY_VERIFY_WITH_TIMEOUT(players.outputs->inUse() == kTv, kWait);
    QCOMPARE(inUse.count(), 1);
    QVERIFY(players.outputs->chosenListed());
    QVERIFY(players.listed({kTv, kTvDescription}));
    players.cues.playEffect(win);
    QTRY_VERIFY_WITH_TIMEOUT(tv.sound() > 10000, kWait);
    heard = tv.sound();
    players.video->setUrl(clip);
    players.video->play();
    QTRY_VERIFY_WITH_TIMEOUT(tv.sound() > heard + 10000, kWait);

    // It goes to standby: the default again, then the TV once it is back.
    plugTv(false);
    QTRY_VERIFY_WITH_TIMEOUT(players.outputs->inUse().isEmpty(), kWait);
    QVERIFY(!players.outputs->chosenListed());
    heard = system.sound();
    players.cues.playEffect(win);
    QTRY_VERIFY_WITH_TIMEOUT(system.sound() > heard + 10000, kWait);
    heard = system.sound();
    players.video->setUrl(clip);
    players.video->play();
    QTRY_VERIFY_WITH_TIMEOUT(system.sound() > heard + 10000, kWait);

    plugTv(true);
    QTRY_VERIFY_WITH_TIMEOUT(players.outputs->inUse() == kTv, kWait);
    heard = tv.sound();
    players.cues.playEffect(win);
    QTRY_VERIFY_WITH_TIMEOUT(tv.sound() > heard + 10000, kWait);
    QCOMPARE(inUse.count(), 3);
}

QTEST_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
