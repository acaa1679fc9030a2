// SPDX-License-Identifier: MIT
// csqrt-differential: two builds of the shared library loaded side by side
// and compared bit for bit, flags and control state included, on the same
// inputs under the same floating-point environments.
#include <dlfcn.h>

#include <cfenv>
#include <chrono>
#include <cinttypes>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "accuracy.h"
#include "accuracy_cr.h"
#include "accuracy_float.h"
#include "fp_bits.h"
#include "observe.h"
#include "parallel.h"
#include "rounding.h"
#include "tool.h"

namespace {

// The defaults quoted in this text are written out by hand: 100000 and 1 repeat the initialisers
// in options, and cr,scalar,f repeats the list in parse, so a change in one place has to be made
// in the other.
const char USAGE[] =
    "usage: csqrt-differential --old LIB.so --new LIB.so [--count N] [--seed S]\n"
    "                          [--routine LIST] [--threads T]\n"
    "\n"
    "Loads two builds of the shared library side by side (dlopen, RTLD_LOCAL) and\n"
    "calls each routine of both on the same N inputs, drawn in turn from every\n"
    "input class: the accuracy classes, the constructed hard cases, and inputs\n"
    "exactly on the axes, on an axis with exact roots or roots next to a rounding\n"
    "boundary, subnormal parts, small exact squares, small integers, infinities\n"
    "and NaNs. Each input is called in the four rounding modes set in both units\n"
    "as fesetround sets them, and in four with MXCSR's rounding control apart\n"
    "from the x87 one (one of the other three drawn for each x87 mode); each call\n"
    "with its own x87 precision control (24, 53, 64 bits or the reserved value),\n"
    "flush-to-zero and denormals-are-zero on or off, and flags raised before it\n"
    "in the x87 unit, in MXCSR, in both or in neither.\n"
    "\n"
    "A difference is a call whose parts differ in a bit, whose visible flags\n"
    "differ (fetestexcept(FE_ALL_EXCEPT): the IEEE flags of the x87 status word\n"
    "and of MXCSR together), or whose control state after the call differs (the\n"
    "x87 control word, MXCSR's control bits, the x87 stack top). How often the\n"
    "x87 flags alone, MXCSR's alone, or the denormal-operand flag differ is\n"
    "counted beside them as information, not as a difference.\n"
    "\n"
    "  --old LIB.so, --new LIB.so  the two builds (a path with a slash)\n"
    "  --count N     inputs per routine (default 100000)\n"
    "  --seed S      seed of the inputs and environments (default 1); the same\n"
    "                seed gives the same report whatever the number of threads\n"
    "  --routine LIST  comma list of cr (csqrt_cr_scalar), scalar (csqrt_scalar)\n"
    "                and f (csqrtf_scalar), default cr,scalar,f; OLD:NEW, as in\n"
    "                scalar:cr, compares the old build's OLD with the new\n"
    "                build's NEW (two binary64 routines)\n"
    "  --threads T   worker threads (default: one per core)\n"
    "  --version     the version; -h, --help this text\n"
    "\n"
    "Numbers are whole and in base 10 (010 is ten).\n"
    "\n"
    "Exit status 1 on any difference, 2 for a bad option or a library that cannot\n"
    "be loaded or is loaded twice, 3 when the report cannot be written.\n";

const measure::tool TOOL{"csqrt-differential", USAGE};

// ---- the routines -----------------------------------------------------------

struct routine_info {
    const char* option;
    const char* symbol;
    // Decides the function type run casts the symbol to and the list of input classes it draws
    // from, so it has to match the real signature of the routine.
    bool binary32;
};
// The position in this table is the routine number held by pairing and used to index
// library::routine. An entry added here needs ROUTINE_COUNT raised with it, because the loops run
// to that constant.
constexpr routine_info ROUTINES[] = {
    {"scalar", "csqrt_scalar", false},
    {"cr", "csqrt_cr_scalar", false},
    {"f", "csqrtf_scalar", true},
};
constexpr int ROUTINE_COUNT = 3;

// The old build's routine against the new build's.
struct pairing {
    int old_routine;
    int new_routine;
    // Asking the old routine alone is enough, since parse_routines refuses a pair whose formats
    // differ.
    bool binary32() const { return ROUTINES[old_routine].binary32; }
    bool operator==(const pairing&) const = default;
};

// Gives the index in ROUTINES, or -1 when no option name matches exactly. An empty name matches
// nothing, which is how parse_routines comes to refuse "cr," and "cr:".
int routine_named(std::string_view name) {
    for (int r = 0; r < ROUTINE_COUNT; ++r) {
        if (name == ROUTINES[r].option) return r;
    }
    return -1;
}

std::string title(const pairing& p) {
    if (p.old_routine == p.new_routine) {
        return ROUTINES[p.old_routine].symbol;
    }
    return std::string(ROUTINES[p.old_routine].symbol) + " (old) against " + ROUTINES[p.new_routine].symbol +
           " (new)";
}

struct options {
    std::string old_path;
    std::string new_path;
    std::uint64_t count = 100'000;
    std::uint64_t seed = 1;
    unsigned threads = 0;
    std::vector<pairing> pairings;
};

// Turns "scalar:cr,f" into {0, 1} and {2, 2}: an item without a colon pairs a routine with itself.
// The steps after a failed check index ROUTINES with a and b, so they rely on bad_usage not
// returning.
std::vector<pairing> parse_routines(const std::string& list) {
    std::vector<pairing> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t colon = item.find(':');
        // Without a colon the length is npos, and substr then takes the whole item.
        const int a = routine_named(item.substr(0, colon));
        const int b = colon == std::string::npos ? a : routine_named(item.substr(colon + 1));
        if (a < 0 || b < 0) {
            TOOL.bad_usage("--routine takes cr, scalar, f or OLD:NEW separated by commas, not '" +
                           measure::shown(item) + "'");
        }
        const pairing p{a, b};
        if (ROUTINES[a].binary32 != ROUTINES[b].binary32) {
            TOOL.bad_usage("--routine: " + measure::shown(item) + " pairs a binary32 routine with a binary64 one");
        }
        // The parsed pairs are compared, not their spelling, so "cr,cr:cr" counts as a repeat.
        for (const pairing& q : out) {
            if (q == p) TOOL.bad_usage("--routine names " + measure::shown(item) + " twice");
        }
        out.push_back(p);
        // The item after the last comma is handled before the loop ends. After a trailing comma
        // that item is empty and is refused above.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        if (TOOL.answers_help_or_version(argv[i])) {
            continue;
        }
        const measure::option_value arg =
            measure::take_option(argc, argv, i, {"--old", "--new", "--count", "--seed", "--routine", "--threads"});
        if (!arg.problem.empty()) {
            TOOL.bad_usage(arg.problem);
        }
        if (arg.name == "--old") {
            o.old_path = TOOL.file(arg);
        } else if (arg.name == "--new") {
            o.new_path = TOOL.file(arg);
        } else if (arg.name == "--count") {
            o.count = TOOL.count(arg, 1, 100'000'000'000);
        } else if (arg.name == "--seed") {
            o.seed = TOOL.count(arg, 0, UINT64_MAX);
        } else if (arg.name == "--routine") {
            // Assigns rather than appends: a second --routine replaces the list of the first.
            o.pairings = parse_routines(arg.value);
        } else {
            // Only --threads is left of the names handed to take_option. A name added to that list
            // needs its own branch above, or it would land here.
            o.threads = static_cast<unsigned>(TOOL.count(arg, 1, 1024));
        }
    }
    if (o.old_path.empty() || o.new_path.empty()) {
        TOOL.bad_usage("both --old and --new are needed");
    }
    // An empty list can only mean that --routine was not given, since parse_routines returns at
    // least one pair. The order in this string is also the order of the tables in the report.
    if (o.pairings.empty()) {
        o.pairings = parse_routines("cr,scalar,f");
    }
    // Zero can stand for "not given" because the option itself accepts nothing below 1.
    if (o.threads == 0) {
        o.threads = measure::default_threads();
    }
    return o;
}

// ---- the two builds ---------------------------------------------------------

struct library {
    // Stays open for the life of the process, because the pointers in routine lead into the loaded
    // object.
    void* handle;
    void* routine[ROUTINE_COUNT];
};

// dlopen takes a name without a slash from the search path, which is not
// the file the user named.
library load(const std::string& path) {
    if (path.find('/') == std::string::npos) {
        TOOL.bad_usage("'" + measure::shown(path) + "' is not a path: write ./" + measure::shown(path));
    }
    library lib{};
    // RTLD_NOW binds every function at load time, so an unresolved one fails here, and no lazy
    // binding runs inside a measured call between enter and leave. RTLD_LOCAL keeps the names of
    // one build from satisfying references in the other.
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        TOOL.bad_usage("cannot load " + measure::shown(path) + ": " + std::string(dlerror()));
    }
    // All the symbols are looked up whatever --routine selects, so a build that lacks one of them
    // is refused even if that routine would not be called.
    for (int r = 0; r < ROUTINE_COUNT; ++r) {
        lib.routine[r] = dlsym(lib.handle, ROUTINES[r].symbol);
        if (!lib.routine[r]) {
            TOOL.bad_usage(measure::shown(path) + " has no " + ROUTINES[r].symbol);
        }
    }
    return lib;
}

// ---- the floating-point environment -----------------------------------------

static_assert(FE_TONEAREST == 0 && FE_DOWNWARD == 0x400 && FE_UPWARD == 0x800 && FE_TOWARDZERO == 0xC00,
              "the <cfenv> modes are the x87 rounding control, bits 10-11");

// Together with precision field 3 and rounding field 0 this gives 0x037F, the control word fninit
// loads. The masks matter because the calls raise exceptions freely, and an unmasked one would
// trap.
constexpr std::uint16_t X87_MASKS = 0x007F;  // every exception masked, and bit 6 as fninit sets it
constexpr int X87_RC_SHIFT = 10;
constexpr int X87_PC_SHIFT = 8;
constexpr std::uint16_t X87_TOP = 0x3800;  // the stack top field of the status word
// The six mask bits of MXCSR. Alone the value means nearest rounding, FTZ and DAZ off and no flag
// raised, which is what restore_default loads.
constexpr std::uint32_t MXCSR_MASKS = 0x1F80;
constexpr int MXCSR_RC_SHIFT = 13;
constexpr std::uint32_t FTZ = 0x8000;
constexpr std::uint32_t DAZ = 0x0040;
constexpr unsigned UNIT_FLAGS = 0x3F;  // IE DE ZE OE UE PE, the same bits in both units
constexpr unsigned DENORMAL = 0x02;    // DE, outside FE_ALL_EXCEPT
constexpr unsigned INEXACT = 0x20;
static_assert(FE_ALL_EXCEPT == (UNIT_FLAGS & ~DENORMAL), "the visible flags are the units' flags but DE");

constexpr int DEFAULT_PRECISION = 3;  // 64 bits
// Indexed by the raw two-bit field, in which 01 is the reserved encoding; hence 53 bits stands at
// 2 and 64 bits at 3.
const char* const PRECISION_NAMES[4] = {"24 bits", "reserved (01)", "53 bits", "64 bits"};
const char* const FTZ_DAZ_NAMES[4] = {"off", "FTZ", "DAZ", "FTZ and DAZ"};
const char* const BEFORE_NAMES[4] = {"none", "x87", "MXCSR", "both units"};

// A rounding control (0 nearest, 1 downward, 2 upward, 3 toward zero) by the
// name of its <cfenv> mode.
const char* rc_name(unsigned rc) { return measure::mode_name(static_cast<int>(rc << X87_RC_SHIFT)); }

// The rounding and precision members hold bare two-bit field values, not shifted register bits or
// <cfenv> constants. They double as indices into the tables of tally, so each has to stay within 0
// to 3.
struct environment {
    unsigned x87_rc;
    unsigned sse_rc;
    unsigned precision;   // the x87 precision control field
    unsigned ftz_daz;     // bit 0 FTZ, bit 1 DAZ
    unsigned x87_before;  // flags raised before the call
    unsigned sse_before;

    // Precision 2 with rounding 1 gives 0x007F | 0x0200 | 0x0400 = 0x067F, which is 53 bits,
    // downward.
    std::uint16_t cw() const {
        return static_cast<std::uint16_t>(X87_MASKS | precision << X87_PC_SHIFT | x87_rc << X87_RC_SHIFT);
    }
    // The flags to raise go in with the control bits, as loading MXCSR sets sticky flags without
    // causing an exception. Rounding 2, FTZ on and 0x20 raised before give 0x1F80 | 0x4000 |
    // 0x8000 | 0x20 = 0xDFA0.
    std::uint32_t csr() const {
        return MXCSR_MASKS | sse_rc << MXCSR_RC_SHIFT | ((ftz_daz & 1) ? FTZ : 0) | ((ftz_daz & 2) ? DAZ : 0) |
               sse_before;
    }
    // The result indexes BEFORE_NAMES and per_before: 0 for none, 1 for x87, 2 for MXCSR, 3 for
    // both.
    int before_kind() const { return (x87_before ? 1 : 0) | (sse_before ? 2 : 0); }
};

// Four modes set in both units, then four with MXCSR's rounding control
// apart from the x87 one; the rest drawn for each.
constexpr int ENVIRONMENTS = 8;

// Each value comes from the one generator in a fixed order, so adding, removing or swapping a draw
// changes all later environments of the same input for a given seed.
void draw_environments(accuracy::generator& g, environment (&e)[ENVIRONMENTS]) {
    // Inexact alone half the time, the flag that decides the most.
    const auto flags = [&g] { return g.coin() ? INEXACT : static_cast<unsigned>(g.uniform(1, UNIT_FLAGS)); };
    for (int k = 0; k < ENVIRONMENTS; ++k) {
        const auto rc = static_cast<unsigned>(measure::ROUNDING_MODES[k % 4].mode >> X87_RC_SHIFT);
        // Adding 1 to 3 modulo 4 reaches each of the other three modes and never rc itself: from
        // rc 3, adding 2 gives 5 & 3 = 1.
        const unsigned other = k < 4 ? rc : (rc + static_cast<unsigned>(g.uniform(1, 3))) & 3;
        const auto precision = static_cast<unsigned>(g.uniform(0, 3));
        const auto ftz_daz = static_cast<unsigned>(g.uniform(0, 3));
        // Bit 0 asks for flags in the x87 unit and bit 1 in MXCSR, the same coding as before_kind.
        const int before = g.uniform(0, 3);
        const unsigned x87 = (before & 1) ? flags() : 0;
        const unsigned sse = (before & 2) ? flags() : 0;
        e[k] = {rc, other, precision, ftz_daz, x87, sse};
    }
}

// The x87 environment image of fnstenv in 32-bit form: the control word,
// the status word and the tag word in the low halves of its first words.
struct x87_image {
    // Seven words are the 28 bytes fnstenv stores and fldenv loads. A shorter array would be
    // overrun.
    std::uint32_t word[7];
};

// Sets both units as e says, the x87 flags through the environment image
// (fnclex when there are none).
inline void enter(const environment& e) {
    const std::uint16_t cw = e.cw();
    if (e.x87_before == 0) {
        __asm__ volatile("fldcw %0\n\tfnclex" : : "m"(cw) : "memory");
    } else {
        // The x87 unit has no instruction that loads the status word alone, so the whole
        // environment is stored, edited and loaded back. That keeps the stack top and the tags as
        // they were.
        x87_image image;
        __asm__ volatile("fnstenv %0" : "=m"(image) : : "memory");
        image.word[0] = (image.word[0] & 0xFFFF'0000u) | cw;
        // Clears the low byte, which holds the six exception flags, the stack fault bit and the
        // error summary, then puts in the flags wanted. The stack top and condition codes sit
        // above it and are kept.
        image.word[1] = (image.word[1] & ~0xFFu) | e.x87_before;
        __asm__ volatile("fldenv %0" : : "m"(image) : "memory");
    }
    const std::uint32_t csr = e.csr();
    // One load replaces MXCSR's rounding control, masks, FTZ, DAZ and flags together, so nothing
    // of an earlier call survives in it.
    __asm__ volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

// The state a call left: both units' status and control.
struct state {
    std::uint16_t sw;
    std::uint16_t cw;
    std::uint32_t csr;
};

// The three stores sit in one asm statement, so the compiler cannot place an instruction of its
// own between them. The forms without a wait only read the state and do not change it.
inline state leave() {
    state s;
    __asm__ volatile("fnstsw %0\n\tfnstcw %1\n\tstmxcsr %2" : "=m"(s.sw), "=m"(s.cw), "=m"(s.csr) : : "memory");
    return s;
}

// The tool's own arithmetic runs in the default environment; a call that
// left the x87 stack unbalanced is cleaned up before the next one.
inline void restore_default(bool stack_moved) {
    const std::uint16_t cw = X87_MASKS | DEFAULT_PRECISION << X87_PC_SHIFT;
    const std::uint32_t csr = MXCSR_MASKS;
    if (stack_moved) {
        __asm__ volatile("fninit" : : : "memory");
    }
    __asm__ volatile("fldcw %0\n\tfnclex\n\tldmxcsr %1" : : "m"(cw), "m"(csr) : "memory");
}

// ---- one call ---------------------------------------------------------------

template <class T>
using routine_type = std::complex<T> (*)(std::complex<T>);

template <class T>
struct seen {
    typename measure::fp_bits<T>::bits_type re;
    typename measure::fp_bits<T>::bits_type im;
    state after;

    // Merging the units means that inexact raised in the x87 unit by one build and in MXCSR by the
    // other looks the same here. The mask also drops the denormal-operand flag, which compare
    // counts apart.
    unsigned visible() const { return (after.sw | after.csr) & FE_ALL_EXCEPT; }
};

// f(x + iy) under e. The operands go through volatile, so that nothing is
// computed between the setting of the environment and the call; nor is
// anything between the call and the reading of the state.
template <class T>
[[gnu::noinline]] seen<T> call(routine_type<T> f, T x, T y, const environment& e) {
    volatile T vx = x;
    volatile T vy = y;
    enter(e);
    // The volatile reads happen after enter but only load the operands, which neither rounds nor
    // raises a flag.
    const std::complex<T> r = f(std::complex<T>(vx, vy));
    const state s = leave();
    // Complex float and double results come back in SSE registers, so f should leave the x87 stack
    // as it found it, with the top at 0. The state s was taken before the clean-up, so compare
    // still sees the top that moved.
    if (s.sw & X87_TOP) {
        restore_default(true);
    }
    return {measure::bits_of(r.real()), measure::bits_of(r.imag()), s};
}

// ---- bookkeeping ------------------------------------------------------------

struct counts {
    // One for each input and environment, standing for a call of both builds.
    std::uint64_t calls = 0;
    std::uint64_t values = 0;  // a part differs
    std::uint64_t flags = 0;   // the visible flags differ
    std::uint64_t state = 0;   // a control word or the stack top differs
    // Information: the flags of one unit, or the denormal-operand flag.
    std::uint64_t x87 = 0;
    std::uint64_t sse = 0;
    std::uint64_t denormal = 0;

    // A sum over the kinds of difference, not a number of calls: a call that differs in a part and
    // in its flags adds 2. What compare and run ask of it is whether it is zero.
    std::uint64_t differences() const { return values + flags + state; }
    void merge(const counts& o) {
        calls += o.calls;
        values += o.values;
        flags += o.flags;
        state += o.state;
        x87 += o.x87;
        sse += o.sse;
        denormal += o.denormal;
    }
};

constexpr std::size_t DIFFERENCES_KEPT = 8;

// What one pairing gave, per class and per environment setting.
struct tally {
    // Has to be sized to the class list of the pairing's format before use. compare indexes it
    // without a check, and merge expects the same size on both sides.
    std::vector<counts> per_class;
    counts per_rounding[4][4];  // x87 rounding control, MXCSR's
    counts per_precision[4];
    counts per_ftz_daz[4];
    counts per_before[4];  // none, x87, MXCSR, both
    std::vector<std::string> first;  // the first few differences, described

    void merge(const tally& o) {
        for (std::size_t k = 0; k < per_class.size(); ++k) per_class[k].merge(o.per_class[k]);
        for (int a = 0; a < 4; ++a) {
            for (int b = 0; b < 4; ++b) per_rounding[a][b].merge(o.per_rounding[a][b]);
            per_precision[a].merge(o.per_precision[a]);
            per_ftz_daz[a].merge(o.per_ftz_daz[a]);
            per_before[a].merge(o.per_before[a]);
        }
        // Unlike the sums above, this list depends on the order of merging: what is already held
        // stays, and the other side only fills the free places up to DIFFERENCES_KEPT.
        for (const std::string& d : o.first) {
            if (first.size() < DIFFERENCES_KEPT) first.push_back(d);
        }
    }
};

struct accumulator {
    // In the order of options::pairings, and with the same length on both sides of a merge.
    std::vector<tally> pairings;
    void merge(const accumulator& o) {
        for (std::size_t p = 0; p < pairings.size(); ++p) pairings[p].merge(o.pairings[p]);
    }
};

// The classes of a format: the accuracy classes, the constructed hard cases
// (binary64's with MPFR), and those of the routines' own paths.
template <class Class>
std::vector<Class> joined(std::initializer_list<const std::vector<Class>*> lists) {
    // The order of the lists fixes each class's index, which run feeds to the generators.
    // Reordering them, or inserting a class before the end, changes the inputs a seed gives.
    std::vector<Class> all;
    for (const auto* l : lists) all.insert(all.end(), l->begin(), l->end());
    return all;
}
// The list is built on the first call and then shared; run makes that call before it starts the
// workers. The reference stays valid until the program ends.
const std::vector<accuracy::input_class>& classes64() {
    static const std::vector<accuracy::input_class> c =
        joined({&accuracy::classes(), &accuracy_cr::hard_classes(), &accuracy::path_classes()});
    return c;
}
const std::vector<accuracy_float::input_class>& classes32() {
    static const std::vector<accuracy_float::input_class> c =
        joined({&accuracy_float::classes(), &accuracy_float::hard_classes(), &accuracy_float::path_classes()});
    return c;
}

// "x87 upward, MXCSR nearest, 53 bits, FTZ, before x87 0x20 MXCSR -"
std::string describe(const environment& e) {
    char buf[160];
    char x87[16] = "-";
    char sse[16] = "-";
    if (e.x87_before) std::snprintf(x87, sizeof x87, "0x%02x", e.x87_before);
    if (e.sse_before) std::snprintf(sse, sizeof sse, "0x%02x", e.sse_before);
    std::snprintf(buf, sizeof buf, "x87 %s, MXCSR %s, precision %s, FTZ/DAZ %s, flags before x87 %s MXCSR %s",
                  rc_name(e.x87_rc), rc_name(e.sse_rc), PRECISION_NAMES[e.precision], FTZ_DAZ_NAMES[e.ftz_daz], x87,
                  sse);
    return buf;
}

// The named flags are the merged, visible ones. The raw registers follow so that a reader can see
// which unit raised a flag, and whether the denormal-operand flag was among them.
template <class T>
std::string describe(const seen<T>& s) {
    std::string out = "(";
    out += measure::fp_bits<T>{s.re}.hex();
    out += ", ";
    out += measure::fp_bits<T>{s.im}.hex();
    out += ") flags ";
    out += measure::flag_names(static_cast<int>(s.visible()));
    char buf[96];
    std::snprintf(buf, sizeof buf, "  [x87 status 0x%04x control 0x%04x, MXCSR 0x%04x]", s.after.sw, s.after.cw,
                  s.after.csr);
    out += buf;
    return out;
}

// One input in every environment, both builds; the counts go to the class
// and to each setting of the environment.
template <class T>
void compare(routine_type<T> old_f, routine_type<T> new_f, std::complex<T> z, const environment (&env)[ENVIRONMENTS],
             std::size_t input_class, const char* class_name, tally& t) {
    bool described = false;  // one description per input, of its first environment that differs
    for (const environment& e : env) {
        // enter loads the full environment before each of the two calls, so the flags and control
        // bits the old build leaves do not reach the new one.
        const seen<T> a = call(old_f, z.real(), z.imag(), e);
        const seen<T> b = call(new_f, z.real(), z.imag(), e);
        // Holds one call, each field 0 or 1, and is added to five tables, so the calls in each
        // table sum to the same total.
        counts c;
        c.calls = 1;
        c.values = a.re != b.re || a.im != b.im;
        c.flags = a.visible() != b.visible();
        // Masking out the six flags leaves the control bits of MXCSR: 0x1FA0 and 0x1F80 differ
        // only in inexact, and both reduce to 0x1F80 here. Differing flags are the business of the
        // other counters.
        c.state = a.after.cw != b.after.cw || (a.after.csr & ~UNIT_FLAGS) != (b.after.csr & ~UNIT_FLAGS) ||
                  (a.after.sw & X87_TOP) != (b.after.sw & X87_TOP);
        c.x87 = (a.after.sw & FE_ALL_EXCEPT) != (b.after.sw & FE_ALL_EXCEPT);
        c.sse = (a.after.csr & FE_ALL_EXCEPT) != (b.after.csr & FE_ALL_EXCEPT);
        // The exclusive or keeps the bits on which the builds disagree: status 0x22 against 0x20
        // leaves 0x02, the denormal flag.
        c.denormal = ((a.after.sw ^ b.after.sw) & DENORMAL) || ((a.after.csr ^ b.after.csr) & DENORMAL);
        t.per_class[input_class].merge(c);
        t.per_rounding[e.x87_rc][e.sse_rc].merge(c);
        t.per_precision[e.precision].merge(c);
        t.per_ftz_daz[e.ftz_daz].merge(c);
        t.per_before[e.before_kind()].merge(c);
        if (c.differences() > 0 && !described && t.first.size() < DIFFERENCES_KEPT) {
            described = true;
            std::string s = class_name;
            s += ": (";
            s += measure::fp_bits<T>::of(z.real()).hex();
            s += ", ";
            s += measure::fp_bits<T>::of(z.imag()).hex();
            s += ") = (";
            s += measure::hex_float(z.real());
            s += ", ";
            s += measure::hex_float(z.imag());
            s += ")\n    under ";
            s += describe(e);
            s += "\n    old ";
            s += describe(a);
            s += "\n    new ";
            s += describe(b);
            t.first.push_back(s);
        }
    }
    // Done before returning, so that the next input is drawn in nearest rounding with FTZ and DAZ
    // off, not in the last environment tested.
    restore_default(false);
}

// ---- the report -------------------------------------------------------------

void print_header(const char* first) {
    // The column widths match those of print_row and have to change with them. The bar parts the
    // three counters that make a difference from the three that are information.
    std::printf("%-28s %12s %9s %9s %9s | %9s %9s %9s\n", first, "calls", "values", "flags", "state", "x87", "MXCSR",
                "denormal");
}

void print_row(const std::string& name, const counts& c) {
    std::printf("%-28s %12" PRIu64 " %9" PRIu64 " %9" PRIu64 " %9" PRIu64 " | %9" PRIu64 " %9" PRIu64 " %9" PRIu64
                "\n",
                name.c_str(), c.calls, c.values, c.flags, c.state, c.x87, c.sse, c.denormal);
}

// The classes have to be the list the tally was sized from. The sum over the classes is returned
// as the total, since each call belongs to exactly one class.
template <class Class>
counts print_tally(const pairing& p, const tally& t, const std::vector<Class>& classes) {
    std::printf("\n%s\n", title(p).c_str());
    print_header("class");
    counts all;
    for (std::size_t k = 0; k < classes.size(); ++k) {
        print_row(classes[k].name, t.per_class[k]);
        all.merge(t.per_class[k]);
    }
    print_row("all", all);
    std::printf("\n");
    print_header("rounding x87 / MXCSR");
    // The first pass prints the settings with one mode in both units, the second those with the
    // modes apart. The table is indexed by the field value, so FE_UPWARD, 0x800, becomes 2.
    for (int same = 1; same >= 0; --same) {
        for (const auto& a : measure::ROUNDING_MODES) {
            for (const auto& b : measure::ROUNDING_MODES) {
                if ((a.mode == b.mode) != (same == 1)) continue;
                const int x = a.mode >> X87_RC_SHIFT;
                const int s = b.mode >> X87_RC_SHIFT;
                print_row(std::string(a.name) + " / " + b.name, t.per_rounding[x][s]);
            }
        }
    }
    // Counts down so that the default precision, 64 bits, comes first.
    for (int k = 3; k >= 0; --k) print_row(std::string("precision ") + PRECISION_NAMES[k], t.per_precision[k]);
    for (int k = 0; k < 4; ++k) print_row(std::string("FTZ/DAZ ") + FTZ_DAZ_NAMES[k], t.per_ftz_daz[k]);
    for (int k = 0; k < 4; ++k) print_row(std::string("flags before: ") + BEFORE_NAMES[k], t.per_before[k]);
    if (!t.first.empty()) {
        std::printf("\nfirst differences:\n");
        for (const std::string& d : t.first) std::printf("  %s\n", d.c_str());
    }
    return all;
}

// Loads and checks both builds, then spreads the input numbers over the threads. Each input is
// drawn once and passed through every pairing by compare, and the merged tallies are printed to
// decide the exit status. The checks come first because comparing an object with itself would
// report no difference whatever it did.
int run(const options& opt) {
    const library old_lib = load(opt.old_path);
    const library new_lib = load(opt.new_path);
    for (int r = 0; r < ROUTINE_COUNT; ++r) {
        // dlopen gives the same handle for an object already loaded, even when it is reached by
        // another path. The addresses are compared as well because dlsym also searches an object's
        // dependencies, so two different files could yield one shared function.
        if (old_lib.handle == new_lib.handle || old_lib.routine[r] == new_lib.routine[r]) {
            TOOL.bad_usage("--old and --new load the same object (" + measure::shown(opt.old_path) + ", " +
                           measure::shown(opt.new_path) + "): " + ROUTINES[r].symbol + " has one address in both");
        }
    }
    // A loaded build's calls to its own exported names would bind to a
    // definition in the global scope, if there were one.
    for (const routine_info& r : ROUTINES) {
        // Objects opened with RTLD_LOCAL are not in the default search, so a hit here does not
        // come from the two builds loaded above.
        if (dlsym(RTLD_DEFAULT, r.symbol)) {
            TOOL.bad_usage(std::string("the program's global scope already defines ") + r.symbol +
                           " (the tool linked with the library, or LD_PRELOAD), where a loaded build's calls"
                           " to its own names could bind");
        }
    }

    const auto& c64 = classes64();
    const auto& c32 = classes32();
    // The starting value of the reduction: all counts zero, but already with one tally per pairing
    // and its classes sized, since the merges do not resize anything.
    accumulator zero;
    for (const pairing& p : opt.pairings) {
        tally t;
        t.per_class.resize(p.binary32() ? c32.size() : c64.size());
        zero.pairings.push_back(t);
    }
    // The streams stay apart only while binary64 has at most 100 classes and binary32 at most 150.
    // Beyond that, class numbers would run into the next range and share random draws.
    constexpr int ENVIRONMENT_CLASS = 250;  // the generators' stream of the environments
    constexpr int BINARY32_CLASSES = 100;   // and of the binary32 classes, after binary64's
    struct no_context {};
    // Everything an input needs is derived from the seed and i, so it is the same whichever thread
    // handles it.
    const auto body = [&](no_context&, accumulator& acc, std::uint64_t i) {
        environment env[ENVIRONMENTS];
        accuracy::generator ge = accuracy::generator_for(opt.seed, ENVIRONMENT_CLASS, i);
        draw_environments(ge, env);
        // The remainder picks the class and the quotient numbers the draw within it: with 10
        // classes, input 23 is draw 2 of class 3. The classes are thus visited evenly, to within
        // one input.
        const std::size_t k64 = i % c64.size();
        const std::size_t k32 = i % c32.size();
        accuracy::generator g64 = accuracy::generator_for(opt.seed, static_cast<int>(k64), i / c64.size());
        accuracy::generator g32 =
            accuracy::generator_for(opt.seed, BINARY32_CLASSES + static_cast<int>(k32), i / c32.size());
        // An input is drawn at the first pairing of its format and reused by the later ones, so cr
        // and scalar are tested on the same operands. Drawing again would advance the generator
        // and give another input.
        bool have64 = false;
        bool have32 = false;
        std::complex<double> z64;
        std::complex<float> z32;
        for (std::size_t p = 0; p < opt.pairings.size(); ++p) {
            const pairing& pr = opt.pairings[p];
            if (pr.binary32()) {
                if (!have32) z32 = c32[k32].draw(g32);
                have32 = true;
                // The pointer type has to agree with the binary32 field of ROUTINES, as dlsym
                // returns an untyped address and nothing checks the signature.
                compare(reinterpret_cast<routine_type<float>>(old_lib.routine[pr.old_routine]),
                        reinterpret_cast<routine_type<float>>(new_lib.routine[pr.new_routine]), z32, env,
                        k32, c32[k32].name, acc.pairings[p]);
            } else {
                if (!have64) z64 = c64[k64].draw(g64);
                have64 = true;
                compare(reinterpret_cast<routine_type<double>>(old_lib.routine[pr.old_routine]),
                        reinterpret_cast<routine_type<double>>(new_lib.routine[pr.new_routine]), z64, env,
                        k64, c64[k64].name, acc.pairings[p]);
            }
        }
    };
    const auto start = std::chrono::steady_clock::now();
    const accumulator all = measure::parallel_reduce<no_context>(opt.count, opt.threads, zero, body, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Calls of one build: the default 100000 inputs with 8 environments and 3 pairings make
    // 2400000.
    const auto calls = static_cast<double>(opt.count) * ENVIRONMENTS * static_cast<double>(opt.pairings.size());
    std::printf("csqrt-differential: old %s\n                    new %s\n", opt.old_path.c_str(),
                opt.new_path.c_str());
    std::printf("seed %" PRIu64 ", %" PRIu64
                " inputs per routine, each in 4 rounding modes set in both units and in 4 with\n"
                "MXCSR's rounding apart from the x87 one; precision control, FTZ/DAZ and flags raised\n"
                "before drawn for each call.\n",
                opt.seed, opt.count);
    std::printf("%.1f s on %u thread%s: %.0f inputs per second per thread, %.0f calls of each build per\n"
                "second per thread\n",
                seconds, opt.threads, opt.threads == 1 ? "" : "s",
                static_cast<double>(opt.count) / seconds / opt.threads, calls / seconds / opt.threads);
    std::printf("(values, flags, state: calls that differ in a part, in the visible flags, in the control\n"
                " state after the call; x87, MXCSR, denormal: calls whose x87 IEEE flags, MXCSR IEEE flags\n"
                " or denormal-operand flag differ, information only)\n");
    std::uint64_t differences = 0;
    for (std::size_t p = 0; p < opt.pairings.size(); ++p) {
        const pairing& pr = opt.pairings[p];
        const counts c = pr.binary32() ? print_tally(pr, all.pairings[p], c32) : print_tally(pr, all.pairings[p], c64);
        // The information columns are not part of this sum, so builds that raise the same flags in
        // different units can still end with status 0.
        differences += c.differences();
    }
    std::printf("\n%s\n", differences == 0 ? "no difference: every part, visible flag and control state the same"
                                           : "DIFFERENCES between the two builds");
    return TOOL.finish(stdout, "the report", differences == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) { return run(parse(argc, argv)); }
