#include "engine/bindings/manual/jsb_opengl_rules.h"

#include <cstring>
#include <vector>

namespace glbinding {

// ---------------------------------------------------------------------------
// The GL command buffer: the rows with an opcode, dispatched by opcode. A
// command reads its operands by its row's kinds and makes the row's call.

namespace {

// What a command does with its row's check (the row's command rule column):
// nothing (GL judges the values), skip the call and record the error as the
// script call would, or stop the flush.
enum class CommandRule { Ignore, Skip, Stop };

template <CommandRule Rule, typename KindList>
struct Command;

template <CommandRule Rule, typename... K>
struct Command<Rule, Kinds<K...>> {
    template <typename Check, typename Call>
    static bool run(CommandStream& c, Check check, Call call) {
        std::tuple<typename K::Operand::Value...> values;
        if (!read(c, values, std::index_sequence_for<K...>{})) {
            c.error = GL_INVALID_VALUE;
            return false;
        }
        if constexpr (Rule != CommandRule::Ignore) {
            if (const GLenum error = std::apply(check, values)) {
                if (Rule == CommandRule::Stop) {
                    c.error = error;
                    return false;
                }
                pendingGLError = error;
                return true;
            }
        }
        std::apply(call, values);
        return true;
    }

    // In order, stopping at the first operand that is not in the buffer.
    template <typename Values, size_t... I>
    static bool read(CommandStream& c, Values& values, std::index_sequence<I...>) {
        (void)c;
        (void)values;
        return (true && ... && K::Operand::read(c, &std::get<I>(values)));
    }
};

using CommandFn = bool (*)(CommandStream&);

struct CommandRow {
    int opcode;
    CommandFn run;
};

#define JSB_GL_COMMAND_ROW(script, binding, kinds, check, call)
#define JSB_GL_COMMAND_QUERY(script, binding, reports, kinds, check, call)
#define JSB_GL_COMMAND_COMMAND(script, binding, opcode, rule, kinds, check, call)                                      \
    {opcode,                                                                                                           \
     [](CommandStream& c) { return Command<CommandRule::rule, Kinds<JSB_GL_UNPAREN kinds>>::run(c, check, call); }},
#define JSB_GL_COMMAND_CUSTOM(script, binding)
constexpr CommandRow kCommandRows[] = {
    JSB_GL_FUNCTIONS(JSB_GL_COMMAND_ROW, JSB_GL_COMMAND_QUERY, JSB_GL_COMMAND_COMMAND, JSB_GL_COMMAND_CUSTOM)};
#undef JSB_GL_COMMAND_ROW
#undef JSB_GL_COMMAND_QUERY
#undef JSB_GL_COMMAND_COMMAND
#undef JSB_GL_COMMAND_CUSTOM

constexpr uint32_t kOpcodeCount = kGLOpcodeCount;

struct CommandTable {
    CommandFn run[kOpcodeCount] = {};
};

constexpr CommandTable makeCommandTable() {
    CommandTable table;
    for (const CommandRow& row : kCommandRows) table.run[row.opcode] = row.run;
    return table;
}

constexpr bool commandRowsAreSound() {
    bool seen[kOpcodeCount] = {};
    for (const CommandRow& row : kCommandRows) {
        if (row.opcode < 0 || row.opcode >= static_cast<int>(kOpcodeCount) || seen[row.opcode]) return false;
        seen[row.opcode] = true;
    }
    return true;
}
static_assert(commandRowsAreSound(), "each opcode is one row, below the opcode count");

constexpr CommandTable kCommandTable = makeCommandTable();

} // namespace

// Runs the commands in order. A command whose opcode names nothing, or whose
// operands are not all within wordCount, stops the flush; the commands before
// it keep their effect.
bool FlushCommand(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    if (args.size() != 3) {
        failArguments(site, "Invalid number of arguments");
        return false;
    }
    uint32_t wordCount = 0;
    if (!seval_to_uint32(args[0], &wordCount)) {
        failArguments(site, "arg0 isn't a number!");
        return false;
    }
    uint32_t byteCount = 0;
    void* data = nullptr;
    if (!JSB_get_arraybufferview_dataptr(args[1], &byteCount, &data)) {
        failArguments(site, "Convert arg1 as typed array failed!");
        return false;
    }
    uint32_t third = 0;
    if (!seval_to_uint32(args[2], &third)) {
        failArguments(site, "arg2 isn't a number!");
        return false;
    }
    if (wordCount == 0) return true;
    // Never past the script's array.
    if (wordCount > byteCount / sizeof(float)) return failRule(site, GL_INVALID_VALUE);

    const auto* words = static_cast<const float*>(data);
    std::vector<float> aligned;
    if (reinterpret_cast<uintptr_t>(data) % alignof(float) != 0) {
        // A view at an odd byte offset: read a copy.
        aligned.resize(wordCount);
        std::memcpy(aligned.data(), data, wordCount * sizeof(float));
        words = aligned.data();
    }
    CommandStream c{words, words + wordCount};
    while (c.at < c.end) {
        const uint32_t opcode = truncateFloat<uint32_t>(*c.at++);
        const CommandFn run = opcode < kOpcodeCount ? kCommandTable.run[opcode] : nullptr;
        if (run == nullptr) return failRule(site, GL_INVALID_ENUM);
        if (!run(c)) return failRule(site, c.error);
    }
    return true;
}

} // namespace glbinding
