#pragma once
// The ArrayDescriptor: what the compiler reserves for each dynamic or static array and the
// run-time's DIM, REDIM, ERASE, LBOUND, UBOUND and element address work on. Its first four
// words are the array's node in the far heap.
//
//   00h  data offset (a huge array: the padding before its first element)
//   02h  data segment (0 while not allocated)
//   04h  far link, 06h size (far: paragraphs; near: bytes)
//   08h  dimensions (byte), 09h flags (byte)
//   0Ah  index base: the offset of the element whose subscripts are all 0
//   0Ch  element size
//   0Eh  per dimension, last dimension first: element count, lower bound

#include <cstdint>

namespace basrun::abi {

namespace array_descriptor {
constexpr uint16_t DATA_OFFSET = 0x00;
constexpr uint16_t DATA_SEGMENT = 0x02;
constexpr uint16_t FAR_LINK = 0x04;
constexpr uint16_t SIZE = 0x06;
constexpr uint16_t DIMENSION_COUNT = 0x08;
constexpr uint16_t FLAGS = 0x09;
constexpr uint16_t INDEX_BASE = 0x0A;
constexpr uint16_t ELEMENT_SIZE = 0x0C;
constexpr uint16_t DIMENSIONS = 0x0E;
constexpr uint16_t DIMENSION_BYTES = 4;  // element count, lower bound
constexpr uint16_t DIMENSION_COUNT_OF_ELEMENTS = 0;
constexpr uint16_t DIMENSION_LOWER_BOUND = 2;

constexpr uint16_t bytes_for(int dimensions) { return uint16_t(DIMENSIONS + DIMENSION_BYTES * dimensions); }
}  // namespace array_descriptor

namespace array_flag {
constexpr uint8_t FAR = 0x01;
constexpr uint8_t HUGE = 0x02;
constexpr uint8_t STATIC = 0x40;
constexpr uint8_t STRING = 0x80;
}  // namespace array_flag

}  // namespace basrun::abi
