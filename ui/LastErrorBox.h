#pragma once

// Makes the link report each failed system call in the window's error box: a modal box
// captioned with the failed step, the system's message as its text, one OK button.
void ShowSystemFailuresInBoxes();
