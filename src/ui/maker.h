// The maker's web address, shown by the splash and the first HELP page.
#pragma once

// A placeholder until the maker's site exists; the reserved .example domain never resolves.
constexpr const char* makerWebAddress = "WWW.ZANTO-AUDIO.EXAMPLE";
