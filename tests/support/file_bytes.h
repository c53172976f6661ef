// Plain file access for tests, apart from the code under test: whole files read
// and written as bytes.
#ifndef VESTRAK_TESTS_SUPPORT_FILE_BYTES_H_
#define VESTRAK_TESTS_SUPPORT_FILE_BYTES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestrak::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The whole file; fails the test (and gives what it read) when it cannot be read.
Bytes ReadBytes(const std::string& path);
// ReadBytes as a string, for content that tests spell as text.
std::string ReadString(const std::string& path);

// Creates or truncates path (making missing parent directories) and writes data;
// fails the test when that does not work.
void WriteBytes(const std::string& path, const Bytes& data);
void WriteBytes(const std::string& path, std::string_view data);

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SUPPORT_FILE_BYTES_H_
