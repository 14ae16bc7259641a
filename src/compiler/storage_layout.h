#pragma once
// Where a module's variables lie, laid out from the checked tree before any code is generated:
// the module's part of the data segment (COMMON first, then its scalars, its array descriptors
// and the FUNCTION result slots) and each procedure's frame (parameters, locals, local arrays).
// The code generator adds its hidden variables (FOR limits and steps, SELECT CASE subjects,
// copies of arguments) after these, in the data or in the frame of the procedure it is in.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "abi/array_descriptor.h"
#include "abi/frame_layout.h"
#include "compiler/codegen.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

// Where a variable lives: in the data segment, in the current frame (a BP displacement), or
// behind a by-reference parameter (the BP displacement of its far address).
enum class Place { Data, Frame, Reference };
struct Location {
    Place place = Place::Data;
    uint16_t at = 0;
    uint16_t field = 0;  // Reference: the offset of a record field from the address
};

// Every argument of a SUB, FUNCTION or DEF FN is two words: a far address.
using abi::frame::ARGUMENT_BYTES;
using abi::frame::ARGUMENT_SEGMENT;

// An array descriptor's bytes: the fixed part, then two words per dimension.
constexpr uint16_t descriptor_bytes(int dimensions) { return abi::array_descriptor::bytes_for(dimensions); }

// The types a variable or array element can have in the generated code.
constexpr bool is_storable(Type type) { return is_numeric(type) || is_string(type) || type.kind == TypeKind::Record; }

// A module's variables: consecutive bytes of the data segment from `start` on.
class DataArea {
public:
    explicit DataArea(uint16_t start) : m_start(start) {}
    // Returns the data-segment offset of the bytes. A string descriptor's is even (`even`):
    // string space tells a used block from a free one by the parity of the owner's address.
    uint16_t allocate(size_t bytes, bool even = false);
    size_t bytes() const { return m_bytes; }

private:
    uint16_t m_start;
    size_t m_bytes = 0;
};

struct ModuleStorage {
    explicit ModuleStorage(uint16_t start) : data(start) {}
    DataArea data;
    std::map<int, Location> variables;         // every scalar in the data segment: module, STATIC, COMMON
    std::map<int, Location> arrays;            // every array descriptor in the data segment
    std::map<int, uint16_t> module_variables;  // the module-level scalars' offsets
    // By procedure: the slot a defined FUNCTION or DEF FN leaves its result in.
    std::vector<std::optional<uint16_t>> result_slots;
};

// The module's variables from `variables_offset` on, and its part of the COMMON area.
ModuleStorage lay_out_module(const Program& program, const ModuleContext& context, uint16_t variables_offset);

// A procedure's locals lie below the frame record its entry builds, the first one highest.
struct FrameStorage {
    // Room for `more` bytes of locals.
    Location allocate(uint16_t more);
    // A local of the type; a string one is noted in `strings`.
    Location allocate(const Program& program, Type type);
    uint16_t bytes = 0;
    std::map<int, Location> variables;  // parameters and locals
    std::map<int, Location> arrays;     // array parameters and the procedure's own arrays
    std::vector<Location> strings;      // string locals: erased when the procedure returns
    std::vector<int> own_arrays;        // erased when the procedure returns
};

FrameStorage lay_out_frame(const Program& program, const ProcedureDefinition& definition);

}  // namespace basrun::compiler
