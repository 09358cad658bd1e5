#include "app/firstshow.h"

#include "app/configfile.h"
#include "app/textfile.h"
#include "app/titles.h"

#include <QFileInfo>

namespace vorka {

QString FirstShow::coverPath() const
{
    if (auto configured = config::readValue(m_paths.coverSetting()))
        return *configured;
    return m_paths.defaultCover();
}

void FirstShow::run(FirstShowTarget &target) const
{
    target.focusAnchor();
    const QString cover = coverPath();
    if (QFileInfo(cover).isFile())
        target.showCover(cover);
    target.setCoverPath(cover);

    QString folder = m_paths.contentFolder();
    target.setListFolder(folder);
    if (auto configured = config::readValue(m_paths.folderSetting())) {
        folder = *configured;
        target.setListFolder(folder);
    }

    TitleLines titles;
    target.setTitleLines(titles);
    if (QFileInfo(m_paths.titlesFile()).isFile()) {
        const textfile::Head head = textfile::readHead(m_paths.titlesFile(), kTitleLinesKept, kMaxTitleLength);
        titles.setKept(head.lines, head.visible);
        target.setTitleLines(titles);
    }
    target.pointFileList(folder);
}

} // namespace vorka
