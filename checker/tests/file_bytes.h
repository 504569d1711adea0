// Whole files as bytes, for the tests that run against the real file system.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace checker::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << bytes;
}

}  // namespace checker::testing
