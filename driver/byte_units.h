// Byte counts and rates as people read them.
#ifndef VESTRAK_DRIVER_BYTE_UNITS_H_
#define VESTRAK_DRIVER_BYTE_UNITS_H_

#include <cstdint>
#include <string>

namespace vestrak {

// "0 B", "999 B", "1.0 KiB", "12.3 MiB", "1.5 GiB": powers of 1024, one decimal
// from KiB on, always with a point.
std::string HumanBytes(uint64_t bytes);

// 12345678 as "12,345,678".
std::string GroupedNumber(uint64_t value);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_BYTE_UNITS_H_
