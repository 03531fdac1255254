// The HELP page: a three-page quick-start guide.
#pragma once

#include <array>
#include <string>

// Each page: its title, then eight lines of text.
extern const std::array<std::array<std::string, 9>, 3> quickStart;

// The guide page `quickStartPage` with its footer.
void drawHelp();
