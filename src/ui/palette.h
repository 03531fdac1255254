// The screen's colours, shared by every page.
#pragma once

#include <SDL.h>

namespace palette {
constexpr SDL_Color background{10, 18, 26, 255};
constexpr SDL_Color accent{246, 176, 94, 255};
constexpr SDL_Color secondary{163, 185, 199, 255};
constexpr SDL_Color statusText{97, 210, 185, 255};
constexpr SDL_Color recording{255, 112, 104, 255};
constexpr SDL_Color panels{21, 33, 43, 255};
} // namespace palette
