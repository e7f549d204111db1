#pragma once

// Pop-up hints (tool tips) for the whole program, on or off, shown after 1200 ms.
void SetHintsEnabled(bool enabled);
bool HintsEnabled();
// The style of the program: Fusion with the hint delay above.
void InstallProgramStyle();
