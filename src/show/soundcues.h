#pragma once

#include <QObject>
#include <QStringList>

namespace vorka {

class SoundPlayer;
class TitleBanner;

// Win and fail sounds during a countdown. The fail sounds take turns; the
// rotation carries over from one challenge to the next until reset.
class SoundCues : public QObject
{
    Q_OBJECT
public:
    SoundCues(const TitleBanner &banner, SoundPlayer &player, QObject *parent = nullptr);

    // Win sound first, then the three fail sounds.
    void setSounds(const QStringList &sounds);

    // Both only while the banner is shown, that is during a countdown.
    void win();
    void fail();
    // Works at any time.
    void reset();

    // The sound-list entry the next fail plays: 1..3, or 4 after the third
    // until the next fail wraps it.
    int failSoundIndex() const { return m_failSoundIndex; }

private:
    const TitleBanner &m_banner;
    SoundPlayer &m_player;
    QStringList m_sounds;
    int m_failSoundIndex = 1;
};

} // namespace vorka
