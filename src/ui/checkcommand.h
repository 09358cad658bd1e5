#pragma once

namespace vorka {

// "PVORKA --check": the pre-show check for whoever prepares the content, with
// no window and no display. It prints what the control panel's check shows and
// ends with 0 when the show is ready, 1 otherwise.
bool isCheckRequest(int argc, char **argv);
int runCheckCommand(int argc, char **argv);

} // namespace vorka
