// Assembly source typed or opened into the source memo becomes the loaded program.
#include "frmMainU.h"

#include "Exception.h"

void TfrmMain::assembleAndLoad() {
    throw Exception("The assembler is not built in yet");
}

void TfrmMain::clearBreakpoints() {}
