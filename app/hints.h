#pragma once

// Pop-up hints (tool tips) for the whole program, on or off, shown after 1200 ms.
void SetHintsEnabled(bool enabled);
bool HintsEnabled();
// The style of the program: Fusion with the hint delay above, and scroll bars drawn once per look
// and copied (the window does not wait for the painting helper threads on every repaint).
void InstallProgramStyle();
