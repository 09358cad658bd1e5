// The sound cues' own player, real libmpv.
#include "showfixture.h"

#include "show/mpvsoundplayer.h"

using namespace vorka;
using namespace vorka::showtest;

class TestShowSoundCues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void soundCue_replacedByNextAndRunsToEnd();
    void soundCue_missingFileSwallowed();

private:
    QString media(const QString &name) const { return m_media.path(name); }

    TestMedia m_media;
};

void TestShowSoundCues::initTestCase() { m_media.makeCommon(); }

void TestShowSoundCues::soundCue_replacedByNextAndRunsToEnd()
{
    MpvSoundPlayer sound;
    QSignalSpy ready(&sound, &MpvSoundPlayer::ready);
    sound.start();
    QVERIFY(ready.wait(kWait));
    QVERIFY(sound.isAvailable());
    QSignalSpy ended(&sound, &MpvSoundPlayer::cueEnded);
    const QString first = media(QStringLiteral("long.mp3"));
    const QString second = media(QStringLiteral("short.mp3"));

    sound.playEffect(first);
    QTRY_VERIFY_WITH_TIMEOUT(sound.loadedPath() == first && sound.isSounding(), kWait);

    sound.playEffect(second);
    QTRY_COMPARE_WITH_TIMEOUT(sound.loadedPath(), second, kWait);
    QTRY_VERIFY(!ended.isEmpty());
    QCOMPARE(ended.first().at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Stopped);

    // The short cue plays to its end by itself (well before the long one would have).
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isSounding(), 3000);
    QCOMPARE(ended.count(), 2);
    QCOMPARE(ended.last().at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Completed);
}

void TestShowSoundCues::soundCue_missingFileSwallowed()
{
    MpvSoundPlayer sound;
    // Before its player is made, a cue is silent and harmless.
    sound.playEffect(media(QStringLiteral("long.mp3")));
    QSignalSpy ready(&sound, &MpvSoundPlayer::ready);
    sound.start();
    QVERIFY(ready.wait(kWait));
    QSignalSpy ended(&sound, &MpvSoundPlayer::cueEnded);
    const QString cue = media(QStringLiteral("long.mp3"));

    sound.playEffect(cue);
    QTRY_VERIFY_WITH_TIMEOUT(sound.isSounding(), kWait);

    // A cue that cannot be opened still stops the one sounding.
    sound.playEffect(media(QStringLiteral("mpg-fail02.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 2, kWait);
    QCOMPARE(ended.at(0).at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Stopped);
    QCOMPARE(ended.at(1).at(0).value<MpvSoundPlayer::EndReason>(), MpvSoundPlayer::EndReason::Failed);
    QTRY_VERIFY(!sound.isSounding());

    // And the player is still good for the next cue.
    sound.playEffect(media(QStringLiteral("short.mp3")));
    QTRY_COMPARE_WITH_TIMEOUT(sound.loadedPath(), media(QStringLiteral("short.mp3")), kWait);
}

QTEST_MAIN(TestShowSoundCues)
#include "tst_showsoundcues.moc"
