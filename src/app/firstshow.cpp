#include "app/firstshow.h"

#include "app/configfile.h"
#include "app/textfile.h"
#include "app/titles.h"

#include <QFileInfo>

namespace vorka {

void FirstShow::run(FirstShowTarget &target) const
{
    target.focusAnchor();
    QString cover = m_paths.defaultCover();
    if (auto configured = config::readValue(m_paths.coverSetting()))
        cover = *configured;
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
