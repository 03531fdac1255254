// The frame of the main screen: header, page tabs, page body, meter, help and status lines.
#pragma once

#include <vector>

// Pages in the order their tabs appear; GRAIN GEN only when the selected sound can use it.
std::vector<int> tabOrder();

// Index of the first of the eight visible tabs for the current page.
int firstVisibleTab(const std::vector<int>& tabs, int currentPage);

void draw();
void drawTrackSelect();
