// The shared session through the kernel, as the 32-bit ARM plug-in runs it
// (portable lanes, float samples), in a program built for ARMv6 + VFPv2 that
// runs on an ARM1176 (the Pi 1 and Zero) as qemu-arm -cpu arm1176 models it.
// Debian's C and C++ libraries for armhf are ARMv7 Thumb-2 code, which that
// CPU cannot run, so the program links none of them: it starts itself, takes
// its memory from a static arena and talks to Linux by system calls. sqrt is
// the one C library function the kernel and its controls call.
// Prints the digest and exits 0 where it is the one every build gives.
#include <cstddef>
#include <cstdint>

#include "dispatch.hpp"
#include "object_model.hpp"
#include "session_replay.hpp"
#include "shared_vectors.hpp"

namespace {

long linux_call(long number, long a, long b, long c)
{
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r7 __asm__("r7") = number;
    __asm__ volatile("svc #0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r7) : "memory");
    return r0;
}

[[noreturn]] void leave(int status)
{
    for (;;)
        linux_call(248, status, 0, 0);  // exit_group
}

void say(const char* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    linux_call(4, 1, reinterpret_cast<long>(s), static_cast<long>(n));  // write
}

// Enough for the session's blocks; nothing is given back.
alignas(16) unsigned char arena[32 << 20];
std::size_t used;

}  // namespace

void* operator new(std::size_t size)
{
    size = (size + 15) & ~static_cast<std::size_t>(15);
    if (size > sizeof arena - used) {
        say("armv6 session: out of memory\n");
        leave(2);
    }
    void* p = arena + used;
    used += size;
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}
void operator delete[](void*) noexcept {}
void operator delete[](void*, std::size_t) noexcept {}

namespace std {
[[noreturn]] void __throw_length_error(const char*) { leave(3); }
[[noreturn]] void __throw_bad_alloc() { leave(3); }
[[noreturn]] void __throw_bad_array_new_length() { leave(3); }
}  // namespace std

extern "C" {
void* __dso_handle;
int __aeabi_atexit(void*, void (*)(void*), void*) { return 0; }  // static objects live to the end
void __aeabi_unwind_cpp_pr0() {}

void* memset(void* d, int c, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(d);
    while (n--)
        *p++ = static_cast<unsigned char>(c);
    return d;
}
void* memcpy(void* d, const void* s, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(d);
    const auto* q = static_cast<const unsigned char*>(s);
    while (n--)
        *p++ = *q++;
    return d;
}
void* memmove(void* d, const void* s, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(d);
    const auto* q = static_cast<const unsigned char*>(s);
    if (p < q)
        while (n--)
            *p++ = *q++;
    else
        while (n--)
            p[n] = q[n];
    return d;
}

// sqrt: VFP's own square root, correctly rounded as IEEE 754 asks and as
// the C library's is.
double sqrt(double x)
{
    double r;
    __asm__("vsqrt.f64 %P0, %P1" : "=w"(r) : "w"(x));
    return r;
}

extern void (*__init_array_start[])();
extern void (*__init_array_end[])();

int main();

[[noreturn]] void armv6_start()
{
    for (auto f = __init_array_start; f != __init_array_end; ++f)
        (*f)();
    leave(main());
}

__asm__(".text\n.global _start\n.type _start, %function\n_start:\n"
        "  mov fp, #0\n  bic sp, sp, #7\n  bl armv6_start\n");
}

int main()
{
    using namespace rondel;
    const std::uint64_t digest = test::session_digest([](test::ObjectModel& m, const std::vector<float>& in) {
        const int len = static_cast<int>(in.size());
        std::vector<std::vector<float>> out(m.n_out, std::vector<float>(len));
        float* ptrs[kMaxOutputs] = {};
        for (int k = 0; k < m.n_out; ++k)
            ptrs[k] = out[k].data();
        test::kBlockRoutinesOn<lanes::Portable<float>>[m.n_out](in.data(), ptrs, len, m.ramp);
        return out;
    });
    char line[] = "session digest: float samples 0x0000000000000000 (ARMv6)\n";
    char* hex = line + 32;
    for (int i = 0; i < 16; ++i)
        hex[i] = "0123456789abcdef"[(digest >> (60 - 4 * i)) & 0xf];
    say(line);
    if (digest != test::kSessionDigest) {
        say("FAIL: not the digest every build gives\n");
        return 1;
    }
    return 0;
}
