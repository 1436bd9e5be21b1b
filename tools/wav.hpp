// Reads the 32-bit float WAV files that Pd's soundfiler writes, and writes
// ones for it to read.
#pragma once

#include <string>
#include <vector>

namespace rondel::tools {

/// Channels of a 32-bit float WAV file, one vector of samples each; empty if the file cannot be read.
std::vector<std::vector<float>> read_float_wav(const std::string& path);

/// Writes channels of equal length as a 32-bit float WAV file at 44100 Hz, every sample's bits as they are; false on failure.
bool write_float_wav(const std::string& path, const std::vector<std::vector<float>>& channels);

}  // namespace rondel::tools
