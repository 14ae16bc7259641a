#pragma once
// The BasicFrame the frame entries build for each module level, SUB, FUNCTION and handler,
// as offsets from its frame pointer F (BP while it is current). Compiled code finds its
// arguments above it and its locals below it.
//
//   F+6 ...    the arguments of a SUB or FUNCTION, the last one first: each a far address,
//              its offset below its segment
//   F+2..F+5   far return address into the caller
//   F          the caller's frame pointer (saved BP)
//   F-2        the previous BasicFrame (the old current_frame)
//   F-4, F-6   the caller's SI and DI
//   F-8        size of the local area in bytes
//   F-10       count of GOSUBs active in this frame
//   below      the local area, then the GOSUB return points (a near offset each)

#include <cstdint>

namespace basrun::abi::frame {

constexpr int16_t LAST_ARGUMENT = 6;
constexpr uint16_t ARGUMENT_BYTES = 4;
// Of an argument's far address, the segment word lies above the offset.
constexpr int16_t ARGUMENT_SEGMENT = 2;
constexpr int16_t RETURN_ADDRESS = 2;
constexpr int16_t SAVED_BP = 0;
constexpr int16_t PREVIOUS_FRAME = -2;
constexpr int16_t SAVED_SI = -4;
constexpr int16_t SAVED_DI = -6;
constexpr int16_t LOCAL_SIZE = -8;
constexpr int16_t GOSUB_COUNT = -10;
// The words between the frame pointer and the local area.
constexpr uint16_t RECORD_BYTES = 10;

}  // namespace basrun::abi::frame
