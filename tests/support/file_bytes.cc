/*
 * Reads and writes whole files as raw bytes for tests, reporting failures through gtest assertions
 * rather than exceptions. Both WriteBytes overloads funnel into WriteRaw, which makes missing
 * parent directories before opening the file. ReadString builds on ReadBytes.
 */
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vestrak::testing {

namespace {

void WriteRaw(const std::string& path, const char* data, size_t size) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ignored;  // a parent that cannot be made fails the write below
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  // trunc makes a shorter write replace an existing longer file rather than overlay its start.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  // ASSERT_TRUE returns only from this helper, so the calling test goes on after the failure is
  // recorded.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than ASSERT, so an unreadable file still returns whatever was read, usually
  // nothing.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadString(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const Bytes& data) {
  WriteRaw(path, reinterpret_cast<const char*>(data.data()), data.size());
}

void WriteBytes(const std::string& path, std::string_view data) {
  WriteRaw(path, data.data(), data.size());
}

}  // namespace vestrak::testing
