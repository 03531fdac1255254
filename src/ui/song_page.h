// The SONG page's body: the arrangement grid of four tracks over the sixteen bars around the
// cursor, its help lines and status line, and the cell menu panel drawn over it.
#pragma once

#include <string>

// Cell texts as the grid shows them: "P" + slot, "--" for a silent cell, "BASE" for none.
std::string songPatternLabel(int pattern);
std::string songClipLabel(int clip);

// The page body with its help lines and status line, and the cell menu while it is open.
void drawSong();
