// One exported function: enough for the compiler and the linker to make both slices.
extern "C" int probe_setup(int x) { return x + 1; }
