#pragma once

#include "download/batches.h"

namespace vorka {

class BatchInputHold;
class TForm1;

// The download panel, Panel3, over the cover: a line naming the file in
// transfer, the bar with Label3 left of it, the log (Memo4) and "Cancelar".
// It shows what the batches report (the cover, Panel2, goes and comes with
// them), and while it is up the host's input waits in the window's batch hold.
// Its controls keep their names as the window's members.
class DownloadPanel : public DownloadView
{
public:
    // Builds the panel's controls into the window, hidden.
    DownloadPanel(TForm1 &form, BatchInputHold &hold);
    ~DownloadPanel() override;

    // Places the controls for the panel's present width. The label keeps its
    // right edge where "0%" to "100%" always fit; a longer text (a byte
    // count) and the button widen that left column, and the file line, the
    // bar and the log start after it and reach across the panel, so no text
    // is ever cut and all stays inside the panel.
    void layOut();

    void hideCover() override;
    void showCover() override;
    void showDownloadPanel() override;
    void hideDownloadPanel() override;
    void clearLog() override;
    void appendLog(const QString &line) override;
    void setBusyCursor(bool busy) override;
    void setBarMaximum(int maximum) override;
    void setBarPosition(int position) override;
    void setLabel(const QString &text) override;
    void setCurrentFile(const QString &text) override;
    void rebuildPlaylist() override;
    void keepPanelWithReason() override;

private:
    TForm1 &f;
    BatchInputHold &m_hold;
    bool m_busy = false;
};

} // namespace vorka
