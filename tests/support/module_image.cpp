/*
 * Turns a list of module sources into one executable image for tests. Each module gets its own
 * assembly, its code callback fills that through ModuleCode, and the finished module goes to the
 * shared image writer. Bad input and a rejected image both throw std::logic_error, so a broken
 * test setup stops at once.
 */
#include "support/module_image.h"

#include <stdexcept>

namespace basrun::testing {

platform::Label ModuleCode::stub(uint16_t number) { return m_module.stub(number); }

ModuleCode& ModuleCode::call(uint16_t number) {
    m_last_call = m_module.call_routine(number);
    return *this;
}

ModuleCode& ModuleCode::element_address() {
    // Taken before emitting, because afterwards here() would lie past the instruction.
    m_last_call = a().here();
    m_module.element_address();
    return *this;
}

ModuleCode& ModuleCode::line(uint16_t number) {
    m_module.mark_line(number);
    return *this;
}

BuiltImage build_module_image(std::vector<ModuleSource> modules, const ImageOptions& options) {
    if (modules.empty()) throw std::logic_error("an image needs a main module");
    compiler::ImageOptions writer_options;
    writer_options.second_area_bytes = options.second_area_bytes;
    writer_options.uninitialised_bytes = options.uninitialised_bytes;
    writer_options.stack_bytes = options.stack_bytes;
    writer_options.stack_limit_margin = options.stack_limit_margin;
    compiler::ImageWriter writer(modules.size(), writer_options);
    for (auto& module : modules) {
        // The start paragraph is asked for anew each time round, after the previous module was
        // added.
        compiler::ModuleAssembly assembly(writer.next_code_paragraph());
        ModuleCode code(assembly);
        // Calling an empty std::function would throw, so a module without code is simply left
        // bare.
        if (module.code) module.code(code);
        compiler::ModuleSettings settings;
        settings.name = module.name;
        settings.flags = module.flags;
        settings.frame_size = module.frame_size;
        settings.line_table =
            module.with_line_table ? compiler::LineTableKind::Written : compiler::LineTableKind::Omitted;
        writer.add_module(assembly.finish(settings), options.variable_bytes);
    }
    auto image = writer.finish();
    if (!image) throw std::logic_error("module image rejected: " + image.error());
    return std::move(image).value();
}

}  // namespace basrun::testing
