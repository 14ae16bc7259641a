#pragma once
// PRINT USING (and LPRINT USING, PRINT # USING): the USING start takes a copy of the format
// string; then every item of the statement goes through the next field of the format, the
// literal text between fields written on the way, the format starting over when it runs out.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/print_items.h"
#include "console/using_format.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class Strings;
}

namespace basrun::console {

class PrintUsing final : public UsingFormatter {
public:
    PrintUsing(core::Runtime& runtime, strings::Strings& strings, PrintItems& print_items)
        : m_runtime(runtime), m_strings(strings), m_print_items(print_items) {}
    void bind_routines();

    void using_start(uint16_t format);
    void format_number(double value, ValueType type) override;
    void format_string(uint16_t descriptor) override;
    void using_end() override;

private:
    // The field for this item: the pending one, or the first of the format from its start.
    UsingField take_field();
    enum class ScanFrom : uint8_t { Start, ScanPosition };
    // Writes the literal text up to the next field and returns the field, if the format has one
    // before its end.
    std::optional<UsingField> scan(ScanFrom from);
    std::span<const uint8_t> format();
    [[noreturn]] void illegal_function_call() const;
    [[noreturn]] void type_mismatch() const;

    core::Runtime& m_runtime;
    strings::Strings& m_strings;
    PrintItems& m_print_items;
    std::optional<UsingField> m_pending;
    std::vector<uint8_t> m_format;  // the format's characters, read for each scan
};

}  // namespace basrun::console
