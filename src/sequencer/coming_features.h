// What the status line says where a command belongs to a feature that is not built yet. They are
// kept together so that each line goes when its feature arrives.
#pragma once

namespace comingFeature {
inline constexpr const char* wavExport = "WAV EXPORT COMES WITH OFFLINE RENDERING";
inline constexpr const char* projectSave = "PROJECT SAVING COMES WITH PROJECTS";
inline constexpr const char* projectLoad = "PROJECT LOADING COMES WITH PROJECTS";
} // namespace comingFeature
