#include "show/soundoutput.h"

#include "app/error.h"
#include "platform/threads.h"
#include "show/media/mpvcore.h"
#include "show/mpvsoundplayer.h"
#include "show/showvideo.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <array>

namespace vorka {

namespace {

Q_LOGGING_CATEGORY(lcOutputs, "vorka.show.outputs", QtWarningMsg)

// The drivers that tell the player when an output comes or goes: their list
// follows by itself. The others' (ALSA's among them) is read again by a new
// core, this often, while one of their outputs is chosen.
constexpr std::array<const char *, 4> kDriversThatTell = {"wasapi", "pulse", "coreaudio", "pipewire"};
constexpr int kRefreshMs = 2000;

// A core that never plays, only lists.
MpvCore::Options listerOptions() { return {{"ao", "null"}, {"vid", "no"}, {"idle", "yes"}}; }

QString normalised(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed == QLatin1String("auto") ? QString() : trimmed;
}

QString driverOf(const QString &name) { return name.section(QLatin1Char('/'), 0, 0); }

// The driver the environment gives the players, if any ("null" in the tests).
QString forcedDriver() { return QString::fromUtf8(MpvCore::audioOutput()).section(QLatin1Char(','), 0, 0).trimmed(); }

} // namespace

SoundOutputs::SoundOutputs(ShowVideoPlayer *video, MpvSoundPlayer *cues, QObject *parent)
    : QObject(parent),
      m_video(video),
      m_cues(cues)
{
    m_refresh = new QTimer(this);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &SoundOutputs::refreshNow);
}

SoundOutputs::~SoundOutputs()
{
    // Cores still being made or read are waited for and freed here.
    m_reading.reset();
    m_listerStart.reset();
}

QString SoundOutputs::outputToUse(const QString &chosen, const QStringList &listed, bool listKnown)
{
    const QString wanted = normalised(chosen);
    if (wanted.isEmpty())
        return {};
    if (!listKnown || listed.contains(wanted))
        return wanted;
    return {};
}

QList<SoundOutputs::Output> SoundOutputs::outputsFrom(const QVariant &deviceList, const QString &onlyDriver)
{
    QList<Output> outputs;
    const QVariantList entries = deviceList.toList();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        const QString name = map.value(QStringLiteral("name")).toString();
        if (name.isEmpty() || name == QLatin1String("auto"))
            continue;
        if (!onlyDriver.isEmpty() && driverOf(name) != onlyDriver)
            continue;
        const QString description = map.value(QStringLiteral("description")).toString();
        outputs.append({name, description.isEmpty() ? name : description});
    }
    return outputs;
}

bool SoundOutputs::chosenListed() const
{
    if (m_chosen.isEmpty())
        return true;
    for (const Output &output : m_outputs) {
        if (output.name == m_chosen)
            return true;
    }
    return false;
}

void SoundOutputs::start()
{
    if (m_started)
        return;
    m_started = true;
    m_listerStart = std::make_unique<OffThreadCreation<std::unique_ptr<MpvCore>>>(
        QStringLiteral("vorka-outputs-start"),
        [](QThread *adopter) -> std::unique_ptr<MpvCore> {
            try {
                auto core = std::make_unique<MpvCore>(listerOptions());
                core->observe("audio-device-list", MPV_FORMAT_NODE);
                core->moveToThread(adopter);
                return core;
            } catch (const Error &e) {
                // The show plays on the system's default output.
                qCWarning(lcOutputs) << "the sound outputs cannot be listed:" << e.message();
                return nullptr;
            }
        },
        [this](std::unique_ptr<MpvCore> core) {
            if (!core)
                return;
            m_lister = std::move(core);
            connect(m_lister.get(), &MpvCore::propertyChanged, this,
                    [this](const QByteArray &name, const QVariant &value) {
                        if (name == "audio-device-list")
                            setOutputs(outputsFrom(value, forcedDriver()));
                    });
        });
    followChosen();
}

void SoundOutputs::choose(const QString &name)
{
    const QString chosen = normalised(name);
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    followChosen();
    decide();
}

void SoundOutputs::followChosen()
{
    const QString driver = driverOf(m_chosen);
    const bool tells = std::any_of(kDriversThatTell.begin(), kDriversThatTell.end(),
                                   [&driver](const char *d) { return driver == QLatin1String(d); });
    if (m_started && !m_chosen.isEmpty() && !tells)
        m_refresh->start();
    else
        m_refresh->stop();
}

void SoundOutputs::refreshNow()
{
    if (m_reading && m_reading->isRunning())
        return;
    m_reading = std::make_unique<OffThreadCreation<QVariant>>(
        QStringLiteral("vorka-outputs-read"),
        [](QThread *) -> QVariant {
            try {
                // A new core reads the list anew; the lister's stays as first read.
                const MpvCore core(listerOptions());
                return core.property("audio-device-list", MPV_FORMAT_NODE);
            } catch (const Error &e) {
                qCWarning(lcOutputs) << "the sound outputs cannot be listed:" << e.message();
                return {};
            }
        },
        [this](const QVariant &list) {
            if (list.isValid())
                setOutputs(outputsFrom(list, forcedDriver()));
        });
}

void SoundOutputs::setOutputs(const QList<Output> &outputs)
{
    const bool first = !m_listed;
    m_listed = true;
    if (outputs != m_outputs || first) {
        m_outputs = outputs;
        emit outputsChanged();
    }
    decide();
}

void SoundOutputs::decide()
{
    QStringList names;
    for (const Output &output : std::as_const(m_outputs))
        names << output.name;
    const QString use = outputToUse(m_chosen, names, m_listed);
    if (use == m_inUse)
        return;
    qCDebug(lcOutputs) << "sound to" << (use.isEmpty() ? QStringLiteral("the default output") : use);
    m_inUse = use;
    if (m_video)
        m_video->setAudioDevice(use);
    if (m_cues)
        m_cues->setAudioDevice(use);
    emit inUseChanged();
}

} // namespace vorka
