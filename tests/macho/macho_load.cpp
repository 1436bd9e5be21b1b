// Loads a macOS bundle as dyld would, into a Linux process: picks this
// CPU's slice from the fat file, maps its segments, applies the rebase,
// bind and lazy-bind opcodes of LC_DYLD_INFO and finds rondel_tilde_setup
// in the export trie. Imports resolve against a table: Pd's functions to the
// stand-in host linked into this program, libSystem's to the C library.
// Anything else fails the load, as it would fail in Pd on a Mac.
#include "macho_load.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "standin.h"

extern "C" void signal_setmultiout(t_signal** sig, int nchans);

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kCpuType = 0x01000007;  // CPU_TYPE_X86_64
#elif defined(__aarch64__)
constexpr std::uint32_t kCpuType = 0x0100000c;  // CPU_TYPE_ARM64
#else
#error "the Mach-O stand-in runs x86_64 and arm64 slices"
#endif

// Apple's arm64 calls pass every variadic argument on the stack, in 8-byte
// slots; Linux's pass them in registers first. These entry points hand the
// stack pointer on, and a va_list built over it reads the slots in order.
#if defined(__aarch64__)
extern "C" {
void darwin_post(const char* fmt, ...);
void darwin_pd_error(const void* obj, const char* fmt, ...);
void darwin_logpost(const void* obj, int level, const char* fmt, ...);
}
__asm__(
    ".text\n"
    ".globl darwin_post\n darwin_post:\n mov x1, sp\n b darwin_vpost\n"
    ".globl darwin_pd_error\n darwin_pd_error:\n mov x2, sp\n b darwin_vpd_error\n"
    ".globl darwin_logpost\n darwin_logpost:\n mov x3, sp\n b darwin_vlogpost\n");

// AAPCS64's va_list with no register arguments left: everything from __stack.
va_list stack_va_list(void* slots)
{
    struct {
        void* stack;
        void* gr_top;
        void* vr_top;
        int gr_offs;
        int vr_offs;
    } raw = {slots, nullptr, nullptr, 0, 0};
    static_assert(sizeof raw == sizeof(va_list));
    va_list ap;
    std::memcpy(&ap, &raw, sizeof ap);
    return ap;
}

extern "C" {
void darwin_vpost(const char* fmt, void* slots) { standin_vpost(fmt, stack_va_list(slots)); }
void darwin_vpd_error(const void* obj, const char* fmt, void* slots)
{
    standin_vpd_error(obj, fmt, stack_va_list(slots));
}
void darwin_vlogpost(const void* obj, int level, const char* fmt, void* slots)
{
    standin_vlogpost(obj, level, fmt, stack_va_list(slots));
}
}
#define DARWIN_VARIADIC(name) reinterpret_cast<void*>(&darwin_##name)
#else
// x86_64 macOS and Linux share the System V calling convention.
#define DARWIN_VARIADIC(name) reinterpret_cast<void*>(&name)
#endif

// What the host process offers by name, as Pd and libSystem would.
std::map<std::string, void*> pd_symbols()
{
    return {
        {"_class_addmethod", reinterpret_cast<void*>(&class_addmethod)},
        {"_class_domainsignalin", reinterpret_cast<void*>(&class_domainsignalin)},
#if PD_FLOATSIZE == 64
        {"_class_new64", reinterpret_cast<void*>(&class_new)},  // m_pd.h's name for it in Pd64
#else
        {"_class_new", reinterpret_cast<void*>(&class_new)},
#endif
        {"_class_sethelpsymbol", reinterpret_cast<void*>(&class_sethelpsymbol)},
        {"_dsp_add_zero", reinterpret_cast<void*>(&dsp_add_zero)},
        {"_dsp_addv", reinterpret_cast<void*>(&dsp_addv)},
        {"_gensym", reinterpret_cast<void*>(&gensym)},
        {"_inlet_new", reinterpret_cast<void*>(&inlet_new)},
        {"_logpost", DARWIN_VARIADIC(logpost)},
        {"_outlet_new", reinterpret_cast<void*>(&outlet_new)},
        {"_pd_error", DARWIN_VARIADIC(pd_error)},
        {"_pd_float", reinterpret_cast<void*>(&pd_float)},
        {"_pd_new", reinterpret_cast<void*>(&pd_new)},
        {"_post", DARWIN_VARIADIC(post)},
        {"_s_signal", &s_signal},
        {"_signalinlet_new", reinterpret_cast<void*>(&signalinlet_new)},
        {"_sys_getsr", reinterpret_cast<void*>(&sys_getsr)},
#ifdef STANDIN_MULTICHANNEL
        {"_signal_setmultiout", reinterpret_cast<void*>(&signal_setmultiout)},
#endif
    };
}

// dlsym as libSystem has it: RTLD_DEFAULT is (void*)-2 there, and the host's
// functions are the only ones the plug-in asks for.
void* darwin_dlsym(void* handle, const char* name)
{
    if (handle != reinterpret_cast<void*>(-2))
        return nullptr;
    static const auto pd = pd_symbols();
    auto it = pd.find(std::string("_") + name);
    return it == pd.end() ? nullptr : it->second;
}

[[noreturn]] void darwin_stub_binder()
{
    std::fprintf(stderr, "macho: a lazy stub was called before its pointer was bound\n");
    std::abort();
}

float darwin_fmodf(float x, float y) { return std::fmod(x, y); }

// Darwin's clang clears memory (a new object's state) through libSystem's
// __bzero where GCC inlines the stores.
void darwin_bzero(void* p, size_t n) { std::memset(p, 0, n); }

std::map<std::string, void*> system_symbols()
{
    return {
        {"___bzero", reinterpret_cast<void*>(&darwin_bzero)},
        {"_dlsym", reinterpret_cast<void*>(&darwin_dlsym)},
        {"_fmodf", reinterpret_cast<void*>(&darwin_fmodf)},
        {"_getenv", reinterpret_cast<void*>(&std::getenv)},
        {"_memcpy", reinterpret_cast<void*>(&std::memcpy)},
        {"_memmove", reinterpret_cast<void*>(&std::memmove)},
        {"_memset", reinterpret_cast<void*>(&std::memset)},
        {"_strcmp", reinterpret_cast<void*>(&std::strcmp)},
        {"dyld_stub_binder", reinterpret_cast<void*>(&darwin_stub_binder)},
    };
}

template <class T>
T read(const std::vector<unsigned char>& f, size_t at)
{
    T v;
    std::memcpy(&v, f.data() + at, sizeof v);
    return v;
}

std::uint32_t read_be32(const std::vector<unsigned char>& f, size_t at)
{
    return std::uint32_t(f[at]) << 24 | std::uint32_t(f[at + 1]) << 16 | std::uint32_t(f[at + 2]) << 8 | f[at + 3];
}

struct Segment {
    std::uint64_t vmaddr, vmsize, fileoff, filesize;
};

struct Image {
    const unsigned char* file;  // the slice
    size_t size;
    std::vector<Segment> segments;
    unsigned char* base = nullptr;
    std::string error;
};

struct Cursor {
    const unsigned char* p;
    const unsigned char* end;
    std::uint64_t uleb()
    {
        std::uint64_t v = 0;
        for (int shift = 0; p < end; shift += 7) {
            const unsigned char b = *p++;
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
        }
        return v;
    }
    std::int64_t sleb()
    {
        std::int64_t v = 0;
        int shift = 0;
        unsigned char b = 0;
        do {
            b = *p++;
            v |= std::int64_t(b & 0x7f) << shift;
            shift += 7;
        } while ((b & 0x80) && p < end);
        if (shift < 64 && (b & 0x40))
            v |= -(std::int64_t(1) << shift);
        return v;
    }
};

// The 8 bytes at segment `seg`, offset `off`, or null (and an error) outside it.
std::uint64_t* slot(Image& im, unsigned seg, std::uint64_t off)
{
    if (seg >= im.segments.size() || off + 8 > im.segments[seg].vmsize) {
        im.error = "fixup outside its segment";
        return nullptr;
    }
    return reinterpret_cast<std::uint64_t*>(im.base + im.segments[seg].vmaddr + off);
}

// The rebase and bind streams' "times, skipping" opcode: a count and a
// stride follow; `one` handles the slot at `off`, which then moves on.
template <class One>
bool times_skipping(Cursor& c, std::uint64_t& off, One one)
{
    const std::uint64_t k = c.uleb(), skip = c.uleb();
    for (std::uint64_t i = 0; i < k; ++i) {
        if (!one())
            return false;
        off += skip;
    }
    return true;
}

bool rebase(Image& im, const unsigned char* p, size_t n)
{
    Cursor c{p, p + n};
    unsigned seg = 0;
    std::uint64_t off = 0;
    const auto slide = reinterpret_cast<std::uint64_t>(im.base);
    auto one = [&]() {
        std::uint64_t* s = slot(im, seg, off);
        if (s)
            *s += slide;
        off += 8;
        return s != nullptr;
    };
    while (c.p < c.end) {
        const unsigned op = *c.p & 0xf0, imm = *c.p & 0x0f;
        ++c.p;
        switch (op) {
        case 0x00: return true;  // DONE
        case 0x10: break;         // SET_TYPE_IMM: only pointers here
        case 0x20: seg = imm; off = c.uleb(); break;
        case 0x30: off += c.uleb(); break;
        case 0x40: off += imm * 8; break;
        case 0x50: for (unsigned i = 0; i < imm; ++i) if (!one()) return false; break;
        case 0x60: for (std::uint64_t i = 0, k = c.uleb(); i < k; ++i) if (!one()) return false; break;
        case 0x70: if (!one()) return false; off += c.uleb(); break;
        case 0x80: if (!times_skipping(c, off, one)) return false; break;
        default: im.error = "unknown rebase opcode"; return false;
        }
    }
    return true;
}

bool bind(Image& im, const unsigned char* p, size_t n, bool lazy)
{
    static const auto pd = pd_symbols();
    static const auto sys = system_symbols();
    Cursor c{p, p + n};
    unsigned seg = 0;
    std::uint64_t off = 0;
    std::int64_t addend = 0, ordinal = 0;
    const char* name = "";
    auto one = [&]() {
        // Ordinal 1 is libSystem, the one dylib; -2 flat lookup, in the host.
        const auto& table = ordinal == 1 ? sys : pd;
        auto it = table.find(name);
        if ((ordinal != 1 && ordinal != -2) || it == table.end()) {
            im.error = std::string("unresolved import ") + name + " (library ordinal " + std::to_string(ordinal) + ")";
            return false;
        }
        std::uint64_t* s = slot(im, seg, off);
        if (s)
            *s = reinterpret_cast<std::uint64_t>(it->second) + addend;
        off += 8;
        return s != nullptr;
    };
    while (c.p < c.end) {
        const unsigned op = *c.p & 0xf0, imm = *c.p & 0x0f;
        ++c.p;
        switch (op) {
        case 0x00:  // DONE: the lazy stream ends each entry with it
            if (!lazy)
                return true;
            break;
        case 0x10: ordinal = imm; break;
        case 0x20: ordinal = static_cast<std::int64_t>(c.uleb()); break;
        case 0x30: ordinal = imm ? static_cast<std::int8_t>(0xf0 | imm) : 0; break;
        case 0x40:
            name = reinterpret_cast<const char*>(c.p);
            c.p += std::strlen(name) + 1;
            break;
        case 0x50: break;  // SET_TYPE_IMM: only pointers here
        case 0x60: addend = c.sleb(); break;
        case 0x70: seg = imm; off = c.uleb(); break;
        case 0x80: off += c.uleb(); break;
        case 0x90: if (!one()) return false; break;
        case 0xa0: if (!one()) return false; off += c.uleb(); break;
        case 0xb0: if (!one()) return false; off += imm * 8; break;
        case 0xc0: if (!times_skipping(c, off, one)) return false; break;
        default: im.error = "unknown bind opcode"; return false;
        }
    }
    return true;
}

// The address of `want` in the export trie, or 0.
std::uint64_t find_export(const unsigned char* trie, size_t n, const std::string& want)
{
    size_t node = 0, matched = 0;
    while (node < n) {
        Cursor c{trie + node, trie + n};
        const std::uint64_t info = c.uleb();
        if (matched == want.size()) {
            if (!info)
                return 0;
            c.uleb();  // flags
            return c.uleb();
        }
        c.p += info;
        const unsigned children = *c.p++;
        size_t next = 0;
        for (unsigned i = 0; i < children && !next; ++i) {
            const char* edge = reinterpret_cast<const char*>(c.p);
            const size_t len = std::strlen(edge);
            c.p += len + 1;
            const std::uint64_t child = c.uleb();
            if (want.compare(matched, len, edge) == 0) {
                matched += len;
                next = child;
            }
        }
        if (!next)
            return 0;
        node = next;
    }
    return 0;
}

}  // namespace

void (*macho_load(const char* path, std::string& error))()
{
    std::ifstream in(path, std::ios::binary);
    static std::vector<unsigned char> f;  // kept: the loaded image refers to nothing in it, but errors may
    f.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (f.size() < 32) {
        error = std::string("cannot read ") + path;
        return nullptr;
    }
    size_t at = 0, size = f.size();
    if (read_be32(f, 0) == 0xcafebabe) {  // fat: find this CPU's slice
        const std::uint32_t count = read_be32(f, 4);
        size = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            if (read_be32(f, 8 + 20 * i) == kCpuType) {
                at = read_be32(f, 8 + 20 * i + 8);
                size = read_be32(f, 8 + 20 * i + 12);
            }
        if (!size || at + size > f.size()) {
            error = "no slice for this CPU";
            return nullptr;
        }
    }
    Image im{f.data() + at, size, {}, nullptr, {}};
    if (read<std::uint32_t>(f, at) != 0xfeedfacf || read<std::uint32_t>(f, at + 4) != kCpuType ||
        read<std::uint32_t>(f, at + 12) != 8 /* MH_BUNDLE */) {
        error = "not a 64-bit Mach-O bundle for this CPU";
        return nullptr;
    }
    const std::uint32_t ncmds = read<std::uint32_t>(f, at + 16);
    const unsigned char* dyld_info = nullptr;
    std::vector<std::uint64_t> init_sections;  // S_MOD_INIT_FUNC_POINTERS: address, size
    size_t lc = at + 32;
    for (std::uint32_t i = 0; i < ncmds; ++i) {
        const std::uint32_t cmd = read<std::uint32_t>(f, lc), cmdsize = read<std::uint32_t>(f, lc + 4);
        if (cmd == 0x19) {  // LC_SEGMENT_64
            im.segments.push_back({read<std::uint64_t>(f, lc + 24), read<std::uint64_t>(f, lc + 32),
                                   read<std::uint64_t>(f, lc + 40), read<std::uint64_t>(f, lc + 48)});
            const std::uint32_t nsects = read<std::uint32_t>(f, lc + 64);
            for (std::uint32_t s = 0; s < nsects; ++s) {
                const size_t sect = lc + 72 + 80 * s;
                const std::uint32_t type = read<std::uint32_t>(f, sect + 64) & 0xff;
                if (type == 0x09) {
                    init_sections.push_back(read<std::uint64_t>(f, sect + 32));
                    init_sections.push_back(read<std::uint64_t>(f, sect + 40));
                } else if (type == 0x16) {
                    error = "initializer offsets are not supported";
                    return nullptr;
                }
            }
        } else if (cmd == 0x80000022 || cmd == 0x22) {  // LC_DYLD_INFO(_ONLY)
            dyld_info = f.data() + lc;
        } else if (cmd == 0x80000034) {
            error = "chained fixups: this loader reads the classic dyld-info opcodes only";
            return nullptr;
        }
        lc += cmdsize;
    }
    if (!dyld_info) {
        error = "no LC_DYLD_INFO";
        return nullptr;
    }
    std::uint64_t span = 0;
    for (const Segment& s : im.segments)
        span = std::max(span, s.vmaddr + s.vmsize);
    void* mem = mmap(nullptr, span, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        error = "mmap failed";
        return nullptr;
    }
    im.base = static_cast<unsigned char*>(mem);
    for (const Segment& s : im.segments) {
        if (s.fileoff + s.filesize > im.size || s.filesize > s.vmsize) {
            error = "segment outside the file";
            return nullptr;
        }
        std::memcpy(im.base + s.vmaddr, im.file + s.fileoff, s.filesize);
    }
    std::uint32_t info[10];
    std::memcpy(info, dyld_info + 8, sizeof info);
    auto part = [&](int k) { return im.file + info[2 * k]; };
    if (!rebase(im, part(0), info[1]) || !bind(im, part(1), info[3], false) || info[5] /* weak binds */ ||
        !bind(im, part(3), info[7], true)) {
        error = im.error.empty() ? "weak binds are not expected" : im.error;
        return nullptr;
    }
    for (size_t i = 0; i < init_sections.size(); i += 2)
        for (std::uint64_t p = 0; p < init_sections[i + 1]; p += 8)
            (*reinterpret_cast<void (**)()>(im.base + init_sections[i] + p))();
    const std::uint64_t setup = find_export(part(4), info[9], "_rondel_tilde_setup");
    if (!setup) {
        error = "_rondel_tilde_setup is not in the export trie";
        return nullptr;
    }
    return reinterpret_cast<void (*)()>(im.base + setup);
}
